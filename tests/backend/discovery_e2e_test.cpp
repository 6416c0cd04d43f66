// Endpoint discovery over real HTTPS against the running stand-in and its outside hosts
// (short link, raw-file host, mirrors, trace page, API labels), through the settings file the
// stand-in writes for the client.
#include "backend/network_manager.h"
#include "backend/preference_keys.h"
#include "platform/base64.h"
#include "platform/connectivity.h"
#include "platform/preferences_store.h"
#include "platform/qt_http_transport.h"
#include "platform/settings.h"
#include "platform/timers.h"
#include "test_helpers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace corvalin;
using namespace corvalin::backend;
using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

class DiscoveryAgainstStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing_support::TempDir>();
        const std::string info = folder_->path() + "/info.json";
        const std::string settings = folder_->path() + "/settings.json";
        const char* out = std::getenv("CORVALIN_OUT_DIR");
        const std::string program =
            out ? std::string(out) + "/corvalin-standin" : CORVALIN_STANDIN_PROGRAM;
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(QString::fromStdString(program),
                        {"--info-out", QString::fromStdString(info), "--settings-out",
                         QString::fromStdString(settings), "--rate-limit", "0"});
        ASSERT_TRUE(process_->waitForStarted(10000));
        ASSERT_TRUE(testing_support::waitFor(
            [&] {
                return QFile::exists(QString::fromStdString(info)) &&
                       QFile::exists(QString::fromStdString(settings));
            },
            20s));
        info_ = readJson(info);
        settings_ =
            platform::applySettingsOverrides(platform::builtInSettings(), readJson(settings));
    }

    static void TearDownTestSuite() {
        if (process_) {
            process_->terminate();
            process_->waitForFinished(10000);
        }
        process_.reset();
        folder_.reset();
    }

    static Json readJson(const std::string& path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return Json::parse(text.str());
    }

    void SetUp() override {
        ASSERT_TRUE(info_.is_object()) << "the stand-in did not start";
        ASSERT_EQ(control("DELETE", "/control/outside").value("code", -1), 0);
        prefsFolder_ = std::make_unique<testing_support::TempDir>();
        prefs_ = std::make_unique<platform::PreferencesStore>(
            std::filesystem::path(prefsFolder_->path()) / "preferences.json");
        prefs_->setInt(prefs::kAppOpenCount, 100); // past the first starts
        pool_ = std::make_unique<HttpClientPool>([] {
            return std::make_unique<platform::QtHttpTransport>(
                platform::QtHttpTransportOptions::fromSettings(settings_));
        });
    }

    // Sources and candidates that lost the race are still out when a run ends; they finish
    // within the request limit, and must not be cut off by the pool going away.
    void TearDown() override {
        if (manager_)
            EXPECT_TRUE(
                testing_support::waitFor([&] { return manager_->backgroundWork() == 0; }, 60s));
    }

    NetworkManager& manager() {
        if (!manager_) {
            NetworkManager::Environment env;
            env.pool = pool_.get();
            env.timers = &platform::systemTimers();
            env.preferences = [this]() -> platform::PreferencesStore& { return *prefs_; };
            env.connectivity = &connectivity_;
            DiscoveryTimings timings;
            timings.requestLimit = 3s; // the hanging hosts below answer after 15 s
            timings.seedGrace = 500ms;
            manager_ = std::make_unique<NetworkManager>(
                DiscoverySettings::fromAppSettings(settings_), env, timings);
        }
        return *manager_;
    }

    void discover() {
        auto run = [](NetworkManager* m) -> QCoro::Task<bool> {
            co_await m->prepare();
            co_await m->discoverEndpoint();
            co_return true;
        };
        ASSERT_TRUE(runTask(run(&manager()), 60s));
    }

    Json control(const std::string& method, const std::string& path, const Json& body = nullptr) {
        platform::QtHttpTransport transport({});
        platform::HttpRequest request{
            method,
            QUrl(QString::fromStdString(info_["controlUrl"].get<std::string>() + path)),
            {{"Content-Type", "application/json"}},
            body.is_null() ? std::nullopt : std::optional<std::string>(body.dump())};
        const auto outcome =
            runTask(transport.send(request, std::make_shared<platform::ExchangeMonitor>()));
        const auto* response = outcome ? std::get_if<platform::HttpResponse>(&*outcome) : nullptr;
        return response ? Json::parse(response->body, nullptr, false) : Json();
    }
    void setHost(const std::string& host, const std::string& mode) {
        ASSERT_EQ(control("POST", "/control/outside/host", {{"host", host}, {"mode", mode}})
                      .value("code", -1),
                  0)
            << host;
    }
    void setLabel(const std::string& label, const std::string& mode) {
        ASSERT_EQ(control("POST", "/control/outside/label", {{"label", label}, {"mode", mode}})
                      .value("code", -1),
                  0)
            << label;
    }
    int hits(const std::string& host) {
        const Json all = control("GET", "/control/outside/hits");
        return all["data"].value(host, 0);
    }
    std::string api(const std::string& label) {
        return "https://api." + label + ".corvalin.test/v1";
    }

    static inline std::unique_ptr<testing_support::TempDir> folder_;
    static inline std::unique_ptr<QProcess> process_;
    static inline Json info_;
    static inline platform::AppSettings settings_;
    std::unique_ptr<testing_support::TempDir> prefsFolder_;
    std::unique_ptr<platform::PreferencesStore> prefs_;
    std::unique_ptr<HttpClientPool> pool_;
    platform::FakeConnectivity connectivity_{{"ethernet"}};
    std::unique_ptr<NetworkManager> manager_;
};

const char* const kSeedHosts[] = {"shortLink", "raw",    "cdnMirror", "proxy1",
                                  "proxy2",    "proxy3", "proxy4",    "proxy5"};

TEST_F(DiscoveryAgainstStandin, ColdStartDiscoversThroughTheShortLinkAndTheRawHost) {
    discover();
    // The seed file lists north, south, east: the last line is tried first.
    EXPECT_EQ(manager().baseUrl(), api("east"));
    EXPECT_FALSE(manager().needsDiscovery());
    EXPECT_EQ(prefs_->getString(prefs::kApiEndpointEncoded), platform::encodeBase64("east"));
    EXPECT_TRUE(manager().firstParty());
    EXPECT_EQ(manager().redirectUrl(),
              "https://raw.corvalin.test/haldrenmossvik/assets/refs/heads/master/api/endpoint.txt");
    EXPECT_TRUE(prefs_->getString(prefs::kSeedPoolCache).has_value());
    EXPECT_GE(hits("short.corvalin.test"), 1);
    EXPECT_GE(hits("raw.corvalin.test"), 1);
}

TEST_F(DiscoveryAgainstStandin, MirrorServesWhenTheShortLinkAndRawHostAreDown) {
    setHost("shortLink", "down");
    setHost("raw", "down");
    discover();
    EXPECT_EQ(manager().baseUrl(), api("east"));
    ASSERT_TRUE(manager().lastFailure() == std::nullopt);
    const auto& log = manager().logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.ends_with("[Step 5/7] SUCCESS - Content fetched via: jsDelivr");
    }));
}

TEST_F(DiscoveryAgainstStandin, FallbackSeedsThenThePoolServeWhenEverySeedHostIsDown) {
    for (const char* host : kSeedHosts)
        setHost(host, "down");
    discover();
    EXPECT_EQ(manager().baseUrl(), api("fallback-a"));

    // Fallbacks down too: the pool persisted at an earlier start.
    for (const char* label : {"fallback-a", "fallback-b", "fallback-c"})
        setLabel(label, "down");
    manager_.reset();
    prefs_->remove(prefs::kApiEndpointEncoded);
    prefs_->setString(prefs::kSeedPoolCache, platform::encodeBase64("north"));
    discover();
    EXPECT_EQ(manager().baseUrl(), api("north"));
}

TEST_F(DiscoveryAgainstStandin, EveryLabelDownFailsWithTheReasonOfTheRun) {
    for (const char* label : {"north", "south", "east", "fallback-a", "fallback-b", "fallback-c"})
        setLabel(label, "down");
    discover();
    EXPECT_FALSE(manager().baseUrl());
    EXPECT_TRUE(manager().needsDiscovery());
    ASSERT_TRUE(manager().lastFailure());
    EXPECT_EQ(toString(*manager().lastFailure()),
              "DiscoveryFailure(reason: DiscoveryFailureReason.serverUnreachable, detail: API "
              "server verification failed)");

    // With the trace page down as well, the earlier step's failure is the reason.
    setHost("trace", "down");
    manager_.reset();
    discover();
    ASSERT_TRUE(manager().lastFailure());
    EXPECT_EQ(manager().lastFailure()->reason, DiscoveryFailureReason::cloudflareBlocked);
}

TEST_F(DiscoveryAgainstStandin, CachedLabelThatAnswersSkipsThePipeline) {
    prefs_->setString(prefs::kApiEndpointEncoded, platform::encodeBase64("south"));
    discover();
    EXPECT_EQ(manager().baseUrl(), api("south"));
    EXPECT_EQ(hits("short.corvalin.test"), 0);
    EXPECT_EQ(hits("trace.corvalin.test"), 0);
    EXPECT_TRUE(manager().seedPoolRefreshPending());
}

TEST_F(DiscoveryAgainstStandin, HostileOutsideHostsFailOnlyThemselves) {
    ASSERT_EQ(control("POST", "/control/outside/seed",
                      {{"location", "http://raw.corvalin.test/haldrenmossvik/assets/master/"
                                    "api/endpoint.txt"}})
                  .value("code", -1),
              0);
    setHost("raw", "huge");        // a body far beyond the bound
    setHost("cdnMirror", "wrong"); // binary junk instead of a seed list
    setHost("proxy1", "slow");     // accepts and does not answer in time
    setLabel("east", "wrong");     // a key reply of the wrong shape
    const auto started = std::chrono::steady_clock::now();
    discover();
    const auto took = std::chrono::steady_clock::now() - started;
    // The redirect to http is ignored; proxy2 serves the list; east fails, south wins.
    EXPECT_FALSE(manager().redirectUrl());
    EXPECT_FALSE(manager().firstParty());
    EXPECT_EQ(manager().baseUrl(), api("south"));
    EXPECT_LT(took, 10s);
}

} // namespace
