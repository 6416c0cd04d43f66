#pragma once

// The whole service (session part and endpoint-service layer) over a scripted transport, with
// a preferences file, a cache store, a tunnel stand-in and the provider, in virtual time: the
// account operations change all of them at once.
#include "session_fixture.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/cache_store.h"

#include <QObject>

namespace api_tests {

using namespace backend_test;
using corvalin::api::ApiProvider;
using corvalin::api::ApiService;
using corvalin::api::ResultMap;

inline const Json kDescriptor{{"name", "Test PC"}, {"serial", "serial-1"}, {"system", "linux 12"}};

// The six keys that hold a session; nothing of it may stay behind a logout.
inline const char* const kSessionKeys[] = {keys::kCurrentUser,     keys::kAuthToken,
                                           keys::kCurrentDeviceId, keys::kUserDevices,
                                           keys::kUserBonusStatus, keys::kAuthTokenTimestamp};

class AccountFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        routes["POST /auth/login"] = [](const HttpRequest&) {
            return answer(envelope(Json{{"id", "7"}, {"token", "tok-new"}}));
        };
        routes["POST /auth/register"] = routes["POST /auth/login"];
        routes["GET /member"] = [](const HttpRequest&) {
            return answer(
                envelope(Json{{"status", "trial"}, {"expired_at", "2030-01-01T00:00:00Z"}}));
        };
        routes["GET /bonus"] = [](const HttpRequest&) { return answer(envelope(Json::array())); };
        routes["POST /public/product"] = routes["GET /bonus"];
        routes["DELETE /device/serial-1"] = [](const HttpRequest&) {
            return answer(envelope(nullptr, 0, "Device removed"));
        };
    }

    // The service as the entry leaves it; a stored session is restored when one was stored.
    ApiService& startService() {
        api = std::make_unique<ApiService>(dependencies());
        EXPECT_TRUE(runVoidTaskNow(api->initStorage()));
        api->services().sessionDeviceDescriptor = kDescriptor;
        return *api;
    }

    // The provider over the started service, bound to a cache store and the tunnel stand-in.
    ApiProvider& startProvider() {
        if (!api)
            startService();
        CacheStoreEnvironment environment;
        environment.deviceInfo = storeDeviceInfo;
        store = std::make_unique<CacheStore>(*preferences, secrets, client, timers, environment);
        settle();
        provider = std::make_unique<ApiProvider>(*api);
        provider->bindCacheStore(store.get());
        provider->setTunnelControl(&tunnel);
        QObject::connect(provider.get(), &ApiProvider::changed, [this] { ++changes; });
        return *provider;
    }

    corvalin::api::EndpointServices& services() { return api->services(); }

    // The body of the last request to a route.
    Json lastBody(const std::string& key) const {
        for (auto it = service.exchanges.rbegin(); it != service.exchanges.rend(); ++it) {
            if (routeKey(it->request) == key)
                return Json::parse(it->request.body.value_or("null"), nullptr, false);
        }
        return Json();
    }

    bool holdsAnySessionKey() const {
        for (const char* key : kSessionKeys) {
            if (preferences->contains(key))
                return true;
        }
        return false;
    }

    // What the cache store reads as this computer's device information.
    std::function<Json()> storeDeviceInfo = [] { return kDescriptor; };
    std::unique_ptr<ApiService> api;
    std::unique_ptr<CacheStore> store;
    corvalin::api::StandInTunnelControl tunnel;
    std::unique_ptr<ApiProvider> provider;
    int changes = 0;
};

} // namespace api_tests
