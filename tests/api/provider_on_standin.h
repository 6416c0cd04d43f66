#pragma once

// A provider over a scripted session holding a fresh account of the running stand-in, with a
// cache store over a scratch preferences file.
#include "running_standin.h"
#include "service_fixture.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

namespace api_tests {

class ProviderOnStandin : public RunningStandin {
protected:
    // Signs a new account up; with a role, the stand-in gives it that role first (the written
    // user record carries no role, so the provider's user map gets it here).
    void signInAs(const std::string& email, const std::optional<std::string>& role = {}) {
        token = signUp(email);
        ASSERT_FALSE(token.empty());
        if (role) {
            const Json answer =
                control("/control/role", "POST", Json{{"account", email}, {"role", *role}});
            ASSERT_EQ(answer["code"], 0) << answer.dump();
        }
        client().setToken(token);
        const auto profile = testing_support::runTask(UserApi(client()).getProfile());
        ASSERT_EQ(profile->code, 0) << profile->message;
        Json user = profile->data->toJson();
        if (role)
            user["role"] = *role;
        session = std::make_unique<ScriptedSession>(client(), platform::systemTimers());
        session->signIn(token, user);
        services = std::make_unique<EndpointServices>(*session);
        preferences = std::make_unique<platform::PreferencesStore>(
            std::filesystem::path(dir.path()) / "preferences.json");
        store = std::make_unique<backend::CacheStore>(*preferences, secrets, client(),
                                                      platform::systemTimers());
        ASSERT_TRUE(testing_support::runVoidTask(store->ready()));
        provider = std::make_unique<ApiProvider>(*session, *services);
        provider->bindCacheStore(store.get());
        provider->setTunnelControl(&tunnel);
    }

    std::string token;
    testing_support::TempDir dir;
    platform::SecretProtector secrets{std::make_shared<FixedKey>()};
    StandInTunnelControl tunnel;
    std::unique_ptr<ScriptedSession> session;
    std::unique_ptr<EndpointServices> services;
    std::unique_ptr<platform::PreferencesStore> preferences;
    std::unique_ptr<backend::CacheStore> store;
    std::unique_ptr<ApiProvider> provider;
};

} // namespace api_tests
