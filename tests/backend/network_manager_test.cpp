#include "backend/network_manager.h"
#include "backend/preference_keys.h"
#include "captured_log.h"
#include "fake_transport.h"
#include "platform/base64.h"
#include "platform/connectivity.h"
#include "platform/preferences_store.h"
#include "test_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace backend_test {
namespace {

using namespace corvalin::backend;
using namespace std::chrono_literals;
using corvalin::platform::encodeBase64;
using corvalin::platform::FakeConnectivity;
using corvalin::platform::ManualTimers;
using corvalin::platform::PreferencesStore;

std::string b64(const std::string& text) {
    return encodeBase64(text);
}

FakeReply keyReply() {
    return json(R"({"code":0,"message":"ok","data":{"id":1,"key":"k"}})");
}
FakeReply text(std::string body, int status = 200) {
    return json(std::move(body), status, "text/plain; charset=utf-8");
}
FakeReply after(FakeReply reply, std::chrono::milliseconds delay) {
    reply.delay = delay;
    return reply;
}

const std::string kSeedPath = "/haldrenmossvik/assets/master/api/endpoint.txt";

// A manager over scripted outside hosts, in virtual time. Every host answers "refused"
// unless a test scripts it; an API host "api.<label>.corvalin.test" answers the key reply
// when its label is in `live`.
class DiscoveryTest : public ::testing::Test {
protected:
    ManualTimers timers;
    FakeService service{timers};
    HttpClientPool pool{service.factory()};
    testing_support::TempDir dir;
    PreferencesStore prefs{std::filesystem::path(dir.path()) / "preferences.json"};
    FakeConnectivity connectivity{{"wifi"}};
    bool dnsAnswers = true;
    std::map<std::string, FakeReply> hosts; // host -> reply (any path)
    std::set<std::string> live;             // labels whose API answers
    std::map<std::string, std::chrono::milliseconds> apiDelay;
    DiscoverySettings settings;
    std::unique_ptr<NetworkManager> manager;

    void SetUp() override {
        settings.defaultEndpoint = "https://api.default.corvalin.test/v1";
        settings.seedDomainSuffix = "corvalin.test";
        settings.fallbackSeedLabels = {b64("fb1"), b64("fb2"), b64("fb3")};
        settings.cdnTraceUrl = "https://cdn.test/cdn-cgi/trace";
        settings.shortLinkUrl = "https://short.test/seeds";
        settings.shortLinkServiceName = "Bitly";
        settings.rawFileHostBase = "https://raw.test";
        settings.cdnMirrorBase = "https://mirror.test";
        settings.proxyMirrorBases = {"https://p1.test", "https://p2.test", "https://p3.test",
                                     "https://p4.test", "https://p5.test"};
        settings.dnsCheckHost = "dns.test";
        // Past the first starts unless a test says otherwise.
        prefs.setInt(prefs::kAppOpenCount, 50);
        service.handler = [this](const HttpRequest& request) { return answer(request); };
    }

    void TearDown() override {
        for (int i = 0; i < 2000 && timers.advanceToNextTimer(); ++i)
            settle();
        settle();
    }

    FakeReply answer(const HttpRequest& request) {
        const std::string host = request.url.host().toStdString();
        if (auto found = hosts.find(host); found != hosts.end())
            return found->second;
        const std::string apiSuffix = ".corvalin.test";
        if (host.starts_with("api.") && host.ends_with(apiSuffix)) {
            const std::string label = host.substr(4, host.size() - 4 - apiSuffix.size());
            if (!live.contains(label))
                return refused();
            auto reply = keyReply();
            if (auto d = apiDelay.find(label); d != apiDelay.end())
                reply.delay = d->second;
            return reply;
        }
        return refused();
    }

    NetworkManager& make() {
        NetworkManager::Environment env;
        env.pool = &pool;
        env.timers = &timers;
        env.preferences = [this]() -> PreferencesStore& { return prefs; };
        env.connectivity = &connectivity;
        env.resolveHost = [this](std::string) -> QCoro::Task<bool> { co_return dnsAnswers; };
        manager = std::make_unique<NetworkManager>(settings, env);
        return *manager;
    }

    // Prepares (when asked) and runs one discovery to its end in virtual time.
    void discover(std::optional<EndpointProbe> probe = std::nullopt, bool prepare = true) {
        if (!manager)
            make();
        auto run = [](NetworkManager* m, std::optional<EndpointProbe> p,
                      bool prep) -> QCoro::Task<bool> {
            if (prep)
                co_await m->prepare();
            co_await m->discoverEndpoint(std::move(p));
            co_return true;
        };
        ASSERT_TRUE(runVirtual(run(manager.get(), std::move(probe), prepare), timers));
    }

    void serveSeedsFromShortLinkAndRaw(const std::string& content) {
        HttpResponse redirect{302, "text/html", ""};
        redirect.location = "https://raw.test" + kSeedPath;
        hosts["short.test"] = FakeReply{redirect};
        hosts["raw.test"] = text(content);
        hosts["cdn.test"] = text("ip=203.0.113.9\nloc=DE\ncolo=FRA\n");
    }

    bool logHas(const std::string& line) const {
        const auto& lines = manager->logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= line.size() && l.substr(l.size() - line.size()) == line;
        });
    }
    std::size_t exchangesTo(const std::string& host) const {
        return std::count_if(
            service.exchanges.begin(), service.exchanges.end(),
            [&](const FakeExchange& e) { return e.request.url.host() == host.c_str(); });
    }
};

TEST_F(DiscoveryTest, ColdStartDiscoversThroughTheShortLinkAndTheRawHost) {
    serveSeedsFromShortLinkAndRaw(b64("first") + "\n" + b64("second") + "\n");
    live = {"first", "second"};
    discover();

    // The last line of the seed file is tried first.
    EXPECT_EQ(manager->baseUrl(), "https://api.second.corvalin.test/v1");
    EXPECT_FALSE(manager->needsDiscovery());
    EXPECT_FALSE(manager->lastFailure());
    EXPECT_EQ(manager->lastStatus(), NetworkStatus::connected);
    EXPECT_EQ(prefs.getString(prefs::kApiEndpointEncoded), b64("second"));
    EXPECT_EQ(prefs.getString(prefs::kSeedPoolCache), b64("first") + "\n" + b64("second"));
    EXPECT_TRUE(prefs.getInt(prefs::kSeedPoolRefreshedAt).has_value());
    EXPECT_EQ(prefs.getInt(prefs::kAppOpenCount), 51);
    EXPECT_TRUE(manager->firstParty());
    for (const char* line : {
             "[Step 1/7] SUCCESS - Network type: WiFi",
             "[Step 2/7] SUCCESS - Permission granted",
             "[Step 3/7] SUCCESS - Location: DE (FRA)",
             "[Step 4/7] SUCCESS - Redirect URL: https://raw.test/haldrenmossvik/assets/master/"
             "api/endpoint.txt",
             "[Step 4/7] Parsed - Org: haldrenmossvik, Repo: assets, Branch: master, File: "
             "api/endpoint.txt",
             "[Step 5/7] SUCCESS - Content fetched via: GitHub Raw (Bitly)",
             "[Step 7/7] SUCCESS - Endpoint verified",
             "========== Discovery Complete (Primary) ==========",
             "========== Discovery Process Ended ==========",
         }) {
        EXPECT_TRUE(logHas(line)) << line;
    }
    // The redirect was not followed by the transport.
    const auto shortLink =
        std::find_if(service.exchanges.begin(), service.exchanges.end(),
                     [](const FakeExchange& e) { return e.request.url.host() == "short.test"; });
    ASSERT_NE(shortLink, service.exchanges.end());
    EXPECT_FALSE(shortLink->request.followRedirects);
    EXPECT_EQ(shortLink->request.maxBodyBytes, 64u * 1024);
}

// A seed file is outside text: its line breaks and terminal escapes stay inside one log line,
// so it cannot forge a line of another component nor drive the terminal.
TEST_F(DiscoveryTest, SeedFileTextIsLoggedOnOneLine) {
    testing_support::CapturedLog captured;
    serveSeedsFromShortLinkAndRaw(b64("first") + "\n\x1b[2J\r[NetworkManager] forged\n" +
                                  b64("second") + "\n");
    live = {"first", "second"};
    discover();
    EXPECT_TRUE(captured.contains("\\n\\x1B[2J\\r[NetworkManager] forged\\n"));
    std::vector<std::string> lines = captured.lines();
    lines.insert(lines.end(), manager->logLines().begin(), manager->logLines().end());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
}

// Each failing step leaves its provisional reason when no endpoint verifies.
TEST_F(DiscoveryTest, StepFailuresAndTheirFinalReasons) {
    struct Case {
        const char* name;
        bool cdn, shortLink, seeds;
        DiscoveryFailure expected;
        const char* stepLine;
    };
    const Case cases[] = {
        {"cdn",
         false,
         true,
         true,
         {DiscoveryFailureReason::cloudflareBlocked, "Cloudflare CDN unreachable"},
         "[Step 3/7] FAILED - Could not reach Cloudflare"},
        {"short link",
         true,
         false,
         true,
         {DiscoveryFailureReason::bitlyBlocked, "Bitly unreachable"},
         "[Step 4/7] FAILED - Could not get redirect from Bitly"},
        {"seeds",
         true,
         true,
         false,
         {DiscoveryFailureReason::githubBlocked, "GitHub/CDN unreachable"},
         "[Step 5/7] FAILED - Could not fetch from any GitHub source"},
        {"none",
         true,
         true,
         true,
         {DiscoveryFailureReason::serverUnreachable, "API server verification failed"},
         "[Step 7/7] FAILED - No listed endpoint verified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hosts.clear();
        manager.reset();
        prefs.remove(prefs::kApiEndpointEncoded);
        serveSeedsFromShortLinkAndRaw(b64("dead") + "\n");
        if (!c.cdn)
            hosts.erase("cdn.test");
        if (!c.shortLink)
            hosts.erase("short.test");
        if (!c.seeds)
            hosts.erase("raw.test");
        discover();
        EXPECT_FALSE(manager->baseUrl());
        EXPECT_TRUE(manager->needsDiscovery());
        EXPECT_EQ(manager->lastStatus(), NetworkStatus::offline);
        ASSERT_TRUE(manager->lastFailure());
        EXPECT_EQ(toString(*manager->lastFailure()), toString(c.expected));
        EXPECT_TRUE(logHas(c.stepLine));
        EXPECT_TRUE(logHas("========== Discovery Complete (FAILED) - Reason: " +
                           toString(c.expected) + " =========="));
    }
}

TEST_F(DiscoveryTest, NetworkCheckUsesThePluginThenTheResolver) {
    struct Case {
        std::vector<std::string> kinds;
        bool pluginFails;
        bool dns;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {{"ethernet", "vpn"}, false, false, "Ethernet"},
        {{"mobile"}, false, false, "Mobile Data"},
        {{"satellite"}, false, false, "Satellite"},
        {{"wifi", "none"}, false, true, std::nullopt},
        {{}, false, true, std::nullopt},
        {{"wifi"}, true, true, "Connected"},
        {{"wifi"}, true, false, std::nullopt},
    };
    make();
    for (const auto& c : cases) {
        connectivity.setKinds(c.kinds);
        connectivity.setCheckFailure(c.pluginFails ? std::optional<std::string>("down")
                                                   : std::nullopt);
        dnsAnswers = c.dns;
        EXPECT_EQ(runVirtual(manager->detectNetworkType(), timers).value_or("<unfinished>"),
                  c.type);
    }
    connectivity.setKinds({"none"});
    connectivity.setCheckFailure(std::nullopt);
    discover();
    EXPECT_TRUE(logHas("[Step 1/7] FAILED - No network connection detected"));
    ASSERT_TRUE(manager->lastFailure());
    EXPECT_EQ(toString(*manager->lastFailure()),
              "DiscoveryFailure(reason: DiscoveryFailureReason.noNetwork, detail: null)");
    EXPECT_EQ(exchangesTo("cdn.test"), 0u);
}

TEST_F(DiscoveryTest, ShortLinkRedirectMustBeHttpsAndParsesRefsHeads) {
    HttpResponse redirect{301, "text/html", ""};
    redirect.location = "http://raw.test" + kSeedPath;
    hosts["short.test"] = FakeReply{redirect};
    make();
    EXPECT_EQ(runVirtual(manager->resolveShortLink(), timers).value_or("x"), std::nullopt);
    EXPECT_FALSE(manager->redirectUrl());

    redirect.location = "https://raw.test/org2/repo2/refs/heads/main/api/endpoint.txt";
    hosts["short.test"] = FakeReply{redirect};
    EXPECT_TRUE(runVirtual(manager->resolveShortLink(), timers).value_or(std::nullopt));
    ASSERT_TRUE(manager->coordinates());
    EXPECT_EQ(manager->coordinates()->org, "org2");
    EXPECT_EQ(manager->coordinates()->branch, "main");
    EXPECT_EQ(manager->coordinates()->file, "api/endpoint.txt");

    // A redirect to another host keeps the coordinates.
    redirect.location = "https://elsewhere.test/a/b/c/d";
    hosts["short.test"] = FakeReply{redirect};
    runVirtual(manager->resolveShortLink(), timers);
    EXPECT_EQ(manager->coordinates()->org, "org2");
}

// Source 0 fails fast; source 3 (a proxy) answers first.
TEST_F(DiscoveryTest, SeedSourcesWaitOutTheGraceForEarlierSources) {
    const std::string proxied = "https://p2.test/https://raw.test" + kSeedPath;
    struct Case {
        const char* name;
        std::chrono::milliseconds mirrorDelay;
        std::string winner;
        bool firstParty;
        std::chrono::milliseconds decidedAt;
    };
    const Case cases[] = {
        {"earlier within grace", 1500ms, "jsDelivr", true, 1500ms},
        {"grace passes", 5000ms, "gh-proxy", false, 2100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.reset();
        hosts.clear();
        hosts["mirror.test"] = after(text(b64("mirror")), c.mirrorDelay);
        hosts["p2.test"] = after(text(b64("proxy")), 100ms);
        hosts["p1.test"] = hang();
        make();
        const auto start = timers.monotonicNow();
        std::optional<std::chrono::milliseconds> decided;
        auto fetchAndTime = [&]() -> QCoro::Task<std::optional<std::string>> {
            auto name = co_await manager->fetchSeedContent();
            decided = std::chrono::duration_cast<std::chrono::milliseconds>(timers.monotonicNow() -
                                                                            start);
            co_return name;
        };
        const auto name = runVirtual(fetchAndTime(), timers);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.winner);
        EXPECT_EQ(manager->firstParty(), c.firstParty);
        EXPECT_EQ(decided, c.decidedAt);
        // Third-party content is used for this run only.
        EXPECT_EQ(manager->persistSeedPool(manager->seedContent(), manager->firstParty()),
                  c.firstParty);
    }
    EXPECT_TRUE(logHas("[Seed pool] Third-party mirror body - used for this run only"));
}

TEST_F(DiscoveryTest, HostileSeedSourcesFailOnlyThemselves) {
    hosts["raw.test"] = text(std::string(70 * 1024, 'A'));                     // oversized
    hosts["mirror.test"] = text(std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10)); // junk
    hosts["p1.test"] = hang();                                                 // never answers
    hosts["p2.test"] = text(b64("good"), 404);
    hosts["p3.test"] = after(text(b64("late")), 9s);
    make();
    const auto start = timers.monotonicNow();
    const auto name = runVirtual(manager->fetchSeedContent(), timers);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "gh-proxy HK");
    EXPECT_EQ(*manager->seedContent(), b64("late"));
    // The hanging source is bounded by the 10 s limit: the choice waited for it.
    EXPECT_EQ(timers.monotonicNow() - start, std::chrono::steady_clock::duration(10s));
    EXPECT_TRUE(logHas("[Step 5/7] FAILED [GitHub Raw (compiled-in)] - Error: Response body "
                       "exceeds 65536 bytes"));
    EXPECT_TRUE(logHas("[Step 5/7] FAILED [jsDelivr] - Status: 200 (body is not a seed pool)"));
    EXPECT_TRUE(logHas("[Step 5/7] FAILED [gh-proxy] - Status: 404"));
    EXPECT_TRUE(logHas("[Step 5/7] FAILED [ghfast] - Error: TimeoutException after 10000 ms: "
                       "Future not completed"));
}

TEST_F(DiscoveryTest, KeyCheckRejectsWrongShapesAndSlowHosts) {
    make();
    struct Case {
        FakeReply reply;
        bool verified;
    };
    const std::vector<Case> cases = {
        {keyReply(), true},
        {json(R"({"code":"0","message":"ok","data":{"id":1,"key":"k"}})"), false},
        {json("<html>hello</html>"), false},
        {json(std::string(65 * 1024, ' ') + R"({"code":0,"message":"","data":{"id":1,"key":1}})"),
         false},
        {hang(), false},
        {keyReply(), true},
    };
    for (const auto& c : cases) {
        hosts["api.x.test"] = c.reply;
        // The wildcard API handler is for the seed suffix only.
        EXPECT_EQ(runVirtual(manager->verifyEndpoint("https://api.x.test/v1"), timers), c.verified);
    }
}

TEST_F(DiscoveryTest, OrderedChoiceWithMixedTimings) {
    make();
    live = {"a", "c"};
    apiDelay = {{"a", 300ms}, {"c", 100ms}};
    hosts["api.b.corvalin.test"] = after(refused(), 200ms);
    std::optional<std::chrono::milliseconds> decided;
    const std::vector<std::string> labels = {b64("a"), b64("b"), b64("c")};
    auto choose = [&]() -> QCoro::Task<std::optional<SeedCandidate>> {
        const auto start = timers.monotonicNow();
        auto winner =
            co_await manager->verifyCandidatesInOrder(manager->candidatesFromSeeds(labels));
        decided =
            std::chrono::duration_cast<std::chrono::milliseconds>(timers.monotonicNow() - start);
        co_return winner;
    };
    // "a" (first) verifies at 300 ms: it wins then, though "c" verified earlier.
    auto winner = runVirtual(choose(), timers);
    ASSERT_TRUE(winner && *winner);
    EXPECT_EQ((*winner)->seedLabel, b64("a"));
    EXPECT_EQ(decided, 300ms);

    // "a" fails late: "c" wins when "a" fails, not earlier.
    live = {"c"};
    hosts["api.a.corvalin.test"] = after(refused(), 500ms);
    winner = runVirtual(choose(), timers);
    ASSERT_TRUE(winner && *winner);
    EXPECT_EQ((*winner)->seedLabel, b64("c"));
    EXPECT_EQ(decided, 500ms);

    // An early winner is not held up by later candidates.
    live = {"a", "c"};
    hosts.erase("api.a.corvalin.test");
    apiDelay = {{"a", 50ms}, {"c", 9000ms}};
    winner = runVirtual(choose(), timers);
    EXPECT_EQ(decided, 50ms);

    // Undecodable seeds are skipped; none left yields none at once.
    winner = runVirtual(
        manager->verifyCandidatesInOrder(manager->candidatesFromSeeds({"%%", b64("a.b")})), timers);
    ASSERT_TRUE(winner);
    EXPECT_FALSE(*winner);
    EXPECT_TRUE(logHas("[Step 6/7] Skipping undecodable seed"));
}

TEST_F(DiscoveryTest, FirstNineteenStartsUseTheBuiltInEndpoint) {
    live = {"default"};
    for (const auto& [stored, bypass] :
         std::vector<std::pair<int, bool>>{{18, true}, {19, false}}) {
        SCOPED_TRACE(stored);
        manager.reset();
        prefs.setInt(prefs::kAppOpenCount, stored);
        discover();
        EXPECT_EQ(prefs.getInt(prefs::kAppOpenCount), stored + 1);
        EXPECT_EQ(logHas("========== Discovery Bypassed (Initial Endpoint Verified) =========="),
                  bypass);
        if (bypass) {
            EXPECT_EQ(manager->baseUrl(), "https://api.default.corvalin.test/v1");
            EXPECT_FALSE(prefs.contains(prefs::kApiEndpointEncoded)); // never persisted
        }
    }
    // A later run of the same process does not count again.
    discover();
    EXPECT_EQ(prefs.getInt(prefs::kAppOpenCount), 20);
    EXPECT_TRUE(logHas("Re-run of discovery in a live process - dropping pooled connections"));
}

TEST_F(DiscoveryTest, CachedEndpointThatAnswersSkipsThePipelineAndSchedulesTheRefresh) {
    prefs.setString(prefs::kApiEndpointEncoded, b64("cached"));
    int probes = 0;
    EndpointProbe probe = [&](std::string url) -> QCoro::Task<bool> {
        ++probes;
        co_return url == "https://api.cached.corvalin.test/v1";
    };
    make();
    auto run = [&]() -> QCoro::Task<bool> {
        co_await manager->prepare();
        co_await manager->discoverEndpoint(probe);
        co_return true;
    };
    auto outcome = testing_support::startTask(run());
    settle();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(service.exchanges.empty());
    EXPECT_TRUE(logHas("========== Discovery Complete (Cached endpoint first) =========="));
    EXPECT_EQ(manager->baseUrl(), "https://api.cached.corvalin.test/v1");
    EXPECT_TRUE(manager->seedPoolRefreshPending());
    // 10 s later the refresh runs (through the short link and the seed sources).
    serveSeedsFromShortLinkAndRaw(b64("fresh") + "\n");
    timers.advance(10s);
    for (int i = 0; i < 50 && timers.advanceToNextTimer(); ++i)
        settle();
    settle();
    EXPECT_TRUE(logHas("[Seed pool] Refreshed via [GitHub Raw (Bitly)]"));
    EXPECT_EQ(prefs.getString(prefs::kSeedPoolCache), b64("fresh"));
}

TEST_F(DiscoveryTest, PoolRefreshAtMostOncePerDay) {
    make();
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(timers.wallNow().time_since_epoch())
            .count();
    struct Case {
        std::int64_t stamp;
        bool due;
    };
    const Case cases[] = {
        {now - 23 * 3'600'000LL, false},
        {now - 25 * 3'600'000LL, true},
        {now + 3'600'000LL, true}, // a stamp in the future does not hold the refresh back
        {0, true},
    };
    for (const auto& c : cases) {
        manager.reset();
        make();
        prefs.setInt(prefs::kSeedPoolRefreshedAt, c.stamp);
        runVoidTaskNow(manager->prepare());
        manager->scheduleSeedPoolRefresh();
        EXPECT_EQ(manager->seedPoolRefreshPending(), c.due) << c.stamp;
        if (!c.due)
            EXPECT_TRUE(logHas("[Seed pool] Last refresh 23.0 h ago - not due"));
    }
}

TEST_F(DiscoveryTest, FallbackSeedsThenThePersistedPoolStandIn) {
    // Every seed host down; the second fallback answers: it is pre-verified and used.
    live = {"fb2"};
    discover();
    EXPECT_EQ(manager->baseUrl(), "https://api.fb2.corvalin.test/v1");
    EXPECT_TRUE(logHas("[Step 6/7] Using pre-verified fallback " + b64("fb2") +
                       " (no additional network call)"));
    EXPECT_EQ(prefs.getString(prefs::kApiEndpointEncoded), b64("fb2"));

    // Fallbacks down too: the persisted pool (no seed list fetched in this process).
    manager.reset();
    prefs.remove(prefs::kApiEndpointEncoded);
    prefs.setString(prefs::kSeedPoolCache, b64("fb1") + "\n" + b64("pooled") + "\n" + b64("old"));
    live = {"pooled", "fb1x"};
    discover();
    EXPECT_EQ(manager->baseUrl(), "https://api.pooled.corvalin.test/v1");
    EXPECT_TRUE(logHas("[Step 6/7] Last resort: 2 seed(s) from the persisted pool"));
    EXPECT_TRUE(logHas("========== Discovery Complete (Persisted pool) =========="));
}

TEST_F(DiscoveryTest, PoolIsNotReadWhenASeedListWasFetched) {
    serveSeedsFromShortLinkAndRaw(b64("dead") + "\n");
    prefs.setString(prefs::kSeedPoolCache, b64("pooled"));
    live = {"pooled"};
    discover();
    EXPECT_FALSE(manager->baseUrl());
    EXPECT_FALSE(logHas("seed(s) from the persisted pool"));
    EXPECT_EQ(exchangesTo("api.pooled.corvalin.test"), 0u);
}

TEST_F(DiscoveryTest, CachedEndpointFailingStepSixIsForgotten) {
    prefs.setString(prefs::kApiEndpointEncoded, b64("stale"));
    serveSeedsFromShortLinkAndRaw(b64("fresh") + "\n");
    live = {"fresh"};
    discover();
    EXPECT_TRUE(logHas("[Cached-first] Cached endpoint did not answer - running the full "
                       "discovery pipeline"));
    EXPECT_TRUE(logHas("[Step 6/7] Cached endpoint FAILED verification - dropping it and "
                       "re-discovering"));
    EXPECT_EQ(manager->baseUrl(), "https://api.fresh.corvalin.test/v1");
    EXPECT_EQ(prefs.getString(prefs::kApiEndpointEncoded), b64("fresh"));
}

TEST_F(DiscoveryTest, SlowCachedProbeStartsTheFallbackPreverification) {
    prefs.setString(prefs::kApiEndpointEncoded, b64("slow"));
    live = {"slow", "fb1"};
    apiDelay = {{"slow", 3s}};
    discover();
    EXPECT_TRUE(logHas("[Cached-first] Cached endpoint is slow, pre-verifying the fallback "
                       "list in parallel"));
    EXPECT_EQ(manager->baseUrl(), "https://api.slow.corvalin.test/v1");
}

TEST_F(DiscoveryTest, ConfiguredEndpointIsTheOnlyOneTried) {
    settings.configuredEndpoint = "http://api.plain.test/v1";
    discover();
    EXPECT_TRUE(service.exchanges.empty());
    ASSERT_TRUE(manager->lastFailure());
    EXPECT_EQ(manager->lastFailure()->detail,
              "Configured Corvalin API endpoint is invalid or insecure");
    EXPECT_EQ(manager->lastStatus(), NetworkStatus::offline);

    manager.reset();
    settings.configuredEndpoint = "https://api.conf.test/";
    hosts["api.conf.test"] = keyReply();
    discover();
    EXPECT_EQ(manager->baseUrl(), "https://api.conf.test/v1");
    EXPECT_FALSE(manager->needsDiscovery());
}

TEST_F(DiscoveryTest, OverlappingRunIsSkippedAndTheLogIsBounded) {
    hosts["cdn.test"] = hang();
    make();
    for (int i = 0; i < 520; ++i)
        manager->log("line " + std::to_string(i));
    EXPECT_EQ(manager->logLines().size(), 500u);
    EXPECT_TRUE(manager->logLines().front().ends_with("] line 20"));

    auto first = testing_support::startTask([](NetworkManager* m) -> QCoro::Task<bool> {
        co_await m->discoverEndpoint();
        co_return true;
    }(manager.get()));
    settle();
    EXPECT_TRUE(manager->isDiscovering());
    EXPECT_TRUE(runVoidTaskNow(manager->discoverEndpoint()));
    EXPECT_TRUE(logHas("Discovery already in progress, skipping"));
    EXPECT_EQ(manager->runCount(), 1);
    for (int i = 0; i < 200 && !first->done && timers.advanceToNextTimer(); ++i)
        settle();
    EXPECT_TRUE(first->done);
    EXPECT_FALSE(manager->isDiscovering());
}

TEST_F(DiscoveryTest, RecordedFailureIsKeptAndLogged) {
    make();
    manager->recordFailure(DiscoveryFailureReason::serverUnreachable, "timed out");
    ASSERT_TRUE(manager->lastFailure());
    EXPECT_TRUE(logHas("API call failure recorded: DiscoveryFailureReason.serverUnreachable - "
                       "timed out"));
    manager->clearFailure();
    EXPECT_FALSE(manager->lastFailure());
}

} // namespace
} // namespace backend_test
