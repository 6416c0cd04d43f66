// The app root over the app's long-lived objects: each object is made once, at its first use,
// and the providers the screens find are made over those very objects.
#include "shell/process_objects.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/api_client.h"
#include "backend/cache_store.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/pooled_http_client.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/kwt_bridge.h"
#include "fake_tunnel_host.h"
#include "platform/timers.h"
#include "shell/app_objects.h"
#include "shell/app_providers.h"
#include "shell/ui/app_composition.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <engine/messenger.h>

namespace {

using namespace corvalin;
using testing_support::findByName;

// The order of the locals matters. The makers capture them by reference and the root is built over
// objects, so offline, pair, host, pool and the counters come first and are destroyed last, with
// the root going before everything it uses.
TEST(ProcessObjects, TheRootMakesEachObjectOnceAndHandsTheSameOnesToTheProviders) {
    testing_support::TempDir dir;
    shell::OfflineAppObjects offline{std::filesystem::path(dir.path()) / "app"};
    engine::MessengerPair pair;
    testing_support::FakeTunnelHost host(pair.platformEnd());
    // What the tunnel controller asks when it starts.
    host.answer("getLogFilePath", engine::Value(std::string("debug.log")));
    host.answer("getKwtStatus", engine::Value(std::string("STOPPED")));
    backend::HttpClientPool pool{platform::HttpTransportFactory{}};
    int clientsMade = 0;
    int bridgesMade = 0;

    // Makers that return a reference lend an object owned elsewhere; those that return a
    // unique_ptr hand over a new one. Just the latter two are counted, since a second call there
    // would make a second client or bridge.
    shell::ProcessObjectMakers makers;
    makers.preferences = [&]() -> platform::PreferencesStore& { return offline.preferences(); };
    makers.secrets = [&]() -> platform::SecretProtector& { return offline.parts().secrets; };
    makers.timers = []() -> platform::Timers& { return platform::systemTimers(); };
    makers.apiClient = [&](shell::ProcessObjects&) {
        ++clientsMade;
        return std::make_unique<backend::ApiClient>(
            std::make_shared<backend::FixedEndpointSource>(), pool, platform::systemTimers(),
            std::nullopt);
    };
    makers.kwtBridge = [&] {
        ++bridgesMade;
        return std::make_unique<connection::KwtBridge>(pair.appEnd());
    };
    shell::ProcessObjects objects(std::move(makers));
    EXPECT_EQ(clientsMade + bridgesMade, 0) << "nothing is made before its first use";

    std::unique_ptr<QWidget> root = shell::makeAppRoot(objects);
    root->resize(400, 800);
    // The lookups start from the landing screen rather than the root, so they take the way a
    // screen inside the tree takes.
    QWidget* landing = findByName(root.get(), "landing-screen");
    ASSERT_NE(landing, nullptr);

    auto* api = shell::findApiProvider(landing);
    auto* tunnel = shell::findKwtProvider(landing);
    auto* store = shell::findCacheStore(landing);
    ASSERT_NE(api, nullptr);
    ASSERT_NE(tunnel, nullptr);
    ASSERT_NE(store, nullptr);
    // The counts are read after this repeated lookup, so they would also show an object made by
    // it.
    EXPECT_EQ(shell::findApiProvider(landing), api) << "a second lookup makes nothing";
    EXPECT_EQ(clientsMade, 1) << "the cache store and the service share one request routine";
    EXPECT_EQ(bridgesMade, 1);

    // The ApiProvider reads the objects' own service ...
    objects.apiService().token = "token-of-the-process";
    EXPECT_EQ(api->authToken(), std::optional<std::string>("token-of-the-process"));
    // ... and the tunnel controller hears the objects' own bridge.
    ASSERT_TRUE(testing_support::waitFor([&] { return host.listening(); }));
    ASSERT_TRUE(host.sendStatus("STARTED"));
    EXPECT_TRUE(testing_support::waitFor([&] { return tunnel->tunnelStatus() == "STARTED"; }));
    objects.apiService().token.reset();
    // The host was given answers for these two methods alone, so building the root must not call
    // anything else on the tunnel.
    for (const std::string& method : host.methodNames())
        EXPECT_TRUE(method == "getLogFilePath" || method == "getKwtStatus") << method;
}

} // namespace
