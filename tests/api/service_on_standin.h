#pragma once

// The real service, its cache store and a scratch preferences file against the running
// stand-in, signed out: the set-up of the end-to-end tests that go through the whole account
// path (sign-up with the mailed code, sign-in, reset, deletion).
#include "running_standin.h"
#include "session_fixture.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/cache_store.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

#include <filesystem>
#include <memory>
#include <string>

namespace api_tests {

class ServiceOnStandin : public RunningStandin {
protected:
    // The stand-in tells devices apart by serial: each test passes its own.
    void startService(const std::string& deviceSerial) {
        preferences = std::make_unique<platform::PreferencesStore>(
            std::filesystem::path(dir.path()) / "preferences.json");
        backend::SessionDependencies dependencies;
        dependencies.client = &client();
        dependencies.timers = &platform::systemTimers();
        dependencies.secrets = &secrets;
        dependencies.openPreferences = [this]() -> QCoro::Task<platform::PreferencesStore*> {
            co_return preferences.get();
        };
        service = std::make_unique<ApiService>(std::move(dependencies));
        ASSERT_TRUE(testing_support::runVoidTask(service->initStorage()));
        backend::CacheStoreEnvironment environment;
        environment.deviceInfo = [deviceSerial] {
            return Json{{"name", "Test PC"}, {"serial", deviceSerial}, {"system", "linux"}};
        };
        store = std::make_unique<backend::CacheStore>(*preferences, secrets, client(),
                                                      platform::systemTimers(), environment);
        ASSERT_TRUE(testing_support::runVoidTask(store->ready()));
    }

    std::unique_ptr<ApiProvider> makeProvider() {
        return ApiProvider::create(*service, store.get(), &tunnel);
    }

    // The code the stand-in "mailed" to an address.
    std::string mailedCode(const std::string& address) {
        return control("/control/codes?to=" + address)["data"]["code"].get<std::string>();
    }

    testing_support::TempDir dir;
    platform::SecretProtector secrets{std::make_shared<backend_test::FixedSessionKey>()};
    StandInTunnelControl tunnel;
    std::unique_ptr<platform::PreferencesStore> preferences;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<backend::CacheStore> store;
};

} // namespace api_tests
