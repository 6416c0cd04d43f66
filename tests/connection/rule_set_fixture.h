#pragma once

// A rule-set environment in a scratch folder: the host's rule-set folder, the app's seed
// assets, a preferences store, a clock the test sets, and an HTTPS server on loopback that
// the transport reaches under the name "rules.test".
#include "connection/config/rule_set_helper.h"
#include "https_test_server.h"
#include "platform/preferences_store.h"
#include "platform/qt_http_transport.h"
#include "platform/timers.h"
#include "test_helpers.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace rule_set_test {

using corvalin::Json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class RuleSetFixture : public ::testing::Test {
protected:
    using Handler = backend_test::HttpsTestServer::Handler;

    RuleSetFixture() {
        fs::create_directories(folder);
        fs::create_directories(assets / "rules");
        clock.setWall(std::chrono::system_clock::time_point(std::chrono::hours(500000)));
    }

    void TearDown() override { testing_support::drainEvents(20ms); }

    corvalin::connection::RuleSetEnvironment makeEnvironment() {
        corvalin::connection::RuleSetEnvironment env;
        env.ruleSetFolder = [this]() -> QCoro::Task<std::optional<std::string>> {
            std::optional<std::string> answer = folderAnswer;
            co_return answer;
        };
        env.assetsFolder = [this]() -> std::optional<fs::path> { return assets; };
        env.preferences = [this]() { return &preferences; };
        env.transport = [this](std::chrono::milliseconds connectTimeout) {
            ++transportsMade;
            corvalin::platform::QtHttpTransportOptions options;
            options.extraCaFile = caFile.empty() ? certificates.caFile : caFile;
            options.connectTimeout = connectTimeout;
            options.hostMappings["rules.test"] = "127.0.0.1:" + std::to_string(serverPort());
            options.hostMappings["plain.test"] = "127.0.0.1:" + std::to_string(plainPort);
            return std::unique_ptr<corvalin::platform::HttpTransport>(
                std::make_unique<corvalin::platform::QtHttpTransport>(options));
        };
        env.clock = &clock;
        env.headTimeout = headTimeout;
        env.maxDownloadBytes = maxDownloadBytes;
        return env;
    }

    // Starts the server with `handler` (a new one replaces the old).
    void serve(Handler handler) {
        server.reset();
        server = std::make_unique<backend_test::HttpsTestServer>(certificates, std::move(handler));
    }
    int serverPort() const { return rulesPort ? rulesPort : server ? server->port() : 1; }

    std::size_t requestsSeen() const { return server ? server->seen().size() : 0; }

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   clock.wallNow().time_since_epoch())
            .count();
    }

    testing_support::TempDir dir;
    fs::path folder = fs::path(dir.path()) / "rules";
    fs::path assets = fs::path(dir.path()) / "assets";
    std::optional<std::string> folderAnswer = folder.string();
    backend_test::TestCertificates certificates =
        backend_test::makeTestCertificates(dir.path(), {"rules.test"});
    corvalin::platform::PreferencesStore preferences{fs::path(dir.path()) / "prefs.json"};
    corvalin::platform::ManualTimers clock;
    std::chrono::milliseconds headTimeout = 30s;
    std::size_t maxDownloadBytes = 64 * 1024;
    int plainPort = 1;
    // Another server for "rules.test" (port and the CA that signed its certificate).
    int rulesPort = 0;
    std::string caFile;
    int transportsMade = 0;
    std::unique_ptr<backend_test::HttpsTestServer> server;
};

} // namespace rule_set_test
