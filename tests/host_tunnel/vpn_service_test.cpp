// The wrapper against the real stand-in library.
#include "host_tunnel_fixture.h"

#include "debug_log.h"
#include "host_folders.h"
#include "vpn_service.h"

#include <quillnet/libquillnet.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace host_tunnel_testing;
using corvalin::host::VPNService;
using nlohmann::json;
namespace fs = std::filesystem;

using Statuses = std::vector<std::string>;

// A configuration as the app sends it: groups, a node with credentials, a local rule set.
json goodConfiguration() {
    return json::parse(R"({
      "outbounds": [
        {"type": "selector", "tag": "Proxy", "outbounds": ["auto", "node-a"], "default": "auto"},
        {"type": "urltest", "tag": "auto", "outbounds": ["node-a"]},
        {"type": "vless", "tag": "node-a", "server": "198.51.100.7", "server_port": 443,
         "uuid": "node-secret-credential", "detour": "direct"},
        {"type": "direct", "tag": "direct"}
      ],
      "route": {
        "final": "Proxy",
        "rules": [{"rule_set": "geo", "outbound": "direct"}],
        "rule_set": [{"type": "local", "tag": "geo", "format": "binary", "path": "rules/geo.srs"}]
      }
    })");
}

class VpnServiceTest : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        writeFile(corvalin::host::ruleSetFolderPath() + "/geo.srs", "rule set bytes");
        service_ = std::make_unique<VPNService>();
        service_->setStatusCallback(
            [this](const std::string& status) { statuses_.record(status); });
    }
    void TearDown() override {
        service_.reset();
        EXPECT_EQ(QuillnetOutstandingTexts(), 0) << "every text the library returned is released";
        EXPECT_EQ(QuillnetForeignFrees(), 0) << "and released only once";
        HostFolderTest::TearDown();
    }
    void control(const json& entries) {
        writeFile(hostFolder() + "/quillnet-control.json", entries.dump());
    }
    void clearControl() { fs::remove(hostFolder() + "/quillnet-control.json"); }
    bool start(const json& configuration = goodConfiguration()) {
        return service_->startTunnel(configuration.dump());
    }
    bool logHas(const std::string& text) const { return countEntries(text) > 0; }

    StatusRecorder statuses_;
    std::unique_ptr<VPNService> service_;
};

TEST_F(VpnServiceTest, GoodStartAndStop) {
    EXPECT_EQ(service_->currentStatus(), "STOPPED");
    ASSERT_TRUE(start());
    EXPECT_EQ(service_->currentStatus(), "STARTED");
    EXPECT_EQ(statuses_.waitForCount(2), (Statuses{"STARTING", "STARTED"}));
    EXPECT_TRUE(service_->stopTunnel());
    EXPECT_EQ(service_->currentStatus(), "STOPPED");
    EXPECT_EQ(statuses_.waitForCount(4), (Statuses{"STARTING", "STARTED", "STOPPING", "STOPPED"}));

    EXPECT_TRUE(logHas("Service started successfully"));
    EXPECT_TRUE(logHas("Service stopped"));
    bool libraryLine = false;
    for (const auto& entry : entryTexts()) {
        EXPECT_FALSE(entry.starts_with("DEBUG") || entry.starts_with("TRACE")) << entry;
        EXPECT_EQ(entry.find("[VPNService]"), std::string::npos) << entry;
        EXPECT_EQ(entry.find('\x1b'), std::string::npos) << entry;
        libraryLine = libraryLine || entry.starts_with("INFO[0000] inbound/tun: service ");
    }
    EXPECT_TRUE(libraryLine) << "the library's own lines reach the debug log";
    EXPECT_EQ(readLog().find("node-secret-credential"), std::string::npos);
}

struct RefusalCase {
    const char* what;
    std::function<void(json&)> spoil;
    const char* reason;
};

TEST_F(VpnServiceTest, LibraryRefusesBrokenConfigurations) {
    writeFile(scratch_.path() + "/data/outside.srs", "outside the working folder");
    const RefusalCase cases[] = {
        {"not JSON", [](json& c) { c = "{not json"; }, "configuration is not valid JSON"},
        {"not an object", [](json& c) { c = json::array({1}); },
         "configuration is not a JSON object"},
        {"no tag", [](json& c) { c["outbounds"][3].erase("tag"); }, "outbounds[3] has no tag"},
        {"tag twice", [](json& c) { c["outbounds"][3]["tag"] = "auto"; },
         "tag \"auto\" is used twice"},
        {"endpoint tag twice",
         [](json& c) {
             c["endpoints"] = json::array({{{"type", "wireguard"}, {"tag", "direct"}}});
         },
         "tag \"direct\" is used twice"},
        {"member", [](json& c) { c["outbounds"][1]["outbounds"][0] = "gone"; },
         "group \"auto\" member names no outbound: \"gone\""},
        {"default", [](json& c) { c["outbounds"][0]["default"] = "gone"; },
         "group \"Proxy\" default names no outbound: \"gone\""},
        {"detour", [](json& c) { c["outbounds"][2]["detour"] = "gone"; },
         "outbound \"node-a\" detour names no outbound: \"gone\""},
        {"final", [](json& c) { c["route"]["final"] = "gone"; },
         "route final names no outbound: \"gone\""},
        {"rule outbound", [](json& c) { c["route"]["rules"][0]["outbound"] = "gone"; },
         "route rule 0 outbound names no outbound: \"gone\""},
        {"no server", [](json& c) { c["outbounds"][2].erase("server"); },
         "node \"node-a\" has no server"},
        {"no port", [](json& c) { c["outbounds"][2].erase("server_port"); },
         "node \"node-a\" has no server port"},
        {"missing rule set", [](json& c) { c["route"]["rule_set"][0]["path"] = "rules/none.srs"; },
         "rule set \"geo\": \"rules/none.srs\" is not a readable file inside the working folder"},
        {"rule set outside", [](json& c) { c["route"]["rule_set"][0]["path"] = "../outside.srs"; },
         "rule set \"geo\": \"../outside.srs\" is not a readable file inside the working folder"},
    };
    std::size_t expectedStatuses = 0;
    for (const auto& c : cases) {
        json configuration = goodConfiguration();
        c.spoil(configuration);
        const std::string text =
            configuration.is_string() ? configuration.get<std::string>() : configuration.dump();
        EXPECT_FALSE(service_->startTunnel(text)) << c.what;
        EXPECT_TRUE(
            logHas(std::string("Failed to create service: invalid configuration: ") + c.reason))
            << c.what;
        expectedStatuses += 2;
    }
    const auto seen = statuses_.waitForCount(expectedStatuses);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i % 2 ? "STOPPED" : "STARTING");
    EXPECT_EQ(service_->currentStatus(), "STOPPED");
}

// Names in the configuration are outside text: a line break in a tag stays inside its entry
// of the debug log, whether the library logs the name or refuses it.
TEST_F(VpnServiceTest, ConfigurationNamesCannotAddLogEntries) {
    json configuration = goodConfiguration();
    configuration["outbounds"][0]["tag"] = "Proxy\nforged entry";
    configuration["route"]["final"] = "Proxy\nforged entry";
    ASSERT_TRUE(start(configuration));
    EXPECT_TRUE(service_->stopTunnel());
    json refused = goodConfiguration();
    refused["outbounds"][1]["outbounds"][0] = "gone\r\nforged entry";
    EXPECT_FALSE(start(refused));
    bool named = false;
    for (const auto& entry : entryTexts()) {
        EXPECT_FALSE(entry.starts_with("forged entry")) << entry;
        named = named ||
                entry.find("selector Proxy\\nforged entry starts on auto") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the library's summary names the selector on its own line";
    EXPECT_TRUE(logHas("Failed to create service: invalid configuration: group \"auto\" member "
                       "names no outbound: \"gone\\r\\nforged entry\""));
}

TEST_F(VpnServiceTest, FailedServiceStartClosesTheServiceAndARetryStartsAFreshOne) {
    control({{"ServiceStart", {{"fail", "tun device busy"}}}});
    EXPECT_FALSE(start());
    EXPECT_EQ(statuses_.waitForCount(2), (Statuses{"STARTING", "STOPPED"}));
    EXPECT_TRUE(logHas("Failed to start service: tun device busy"));
    EXPECT_EQ(service_->currentStatus(), "STOPPED");

    clearControl();
    EXPECT_TRUE(start());
    EXPECT_EQ(statuses_.waitForCount(4), (Statuses{"STARTING", "STOPPED", "STARTING", "STARTED"}));
}

TEST_F(VpnServiceTest, ControlledNewServiceFailureGivesTheLibraryReason) {
    control({{"NewService", {{"fail", "out of handles"}}}});
    EXPECT_FALSE(start());
    EXPECT_TRUE(logHas("Failed to create service: out of handles"));
    EXPECT_EQ(statuses_.waitForCount(2), (Statuses{"STARTING", "STOPPED"}));
}

TEST_F(VpnServiceTest, FailedCloseStillDropsTheService) {
    ASSERT_TRUE(start());
    control({{"ServiceClose", {{"fail", "device vanished"}}}});
    EXPECT_FALSE(service_->stopTunnel());
    EXPECT_EQ(statuses_.waitForCount(4), (Statuses{"STARTING", "STARTED", "STOPPING", "STOPPED"}));
    EXPECT_TRUE(logHas("Error stopping service: device vanished"));
    EXPECT_EQ(service_->currentStatus(), "STOPPED");
    EXPECT_TRUE(service_->stopTunnel()) << "no service is left";
    clearControl();
    EXPECT_TRUE(start()) << "a later start creates a new service";
}

TEST_F(VpnServiceTest, SetupFailureIsLoggedOncePerProcess) {
    // The control file sits in the host data folder: this also shows it is the working folder.
    fs::create_directories(hostFolder());
    control({{"Setup", {{"fail", "folders refused"}}}});
    EXPECT_TRUE(start());
    EXPECT_TRUE(service_->stopTunnel());
    EXPECT_TRUE(start());
    EXPECT_EQ(countEntries("Setup failed: folders refused"), 1);
}

TEST_F(VpnServiceTest, SecondStartIsRefusedWithoutStatusChange) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(start());
    EXPECT_TRUE(logHas("Service already running"));
    EXPECT_TRUE(service_->stopTunnel());
    EXPECT_EQ(statuses_.waitForCount(4), (Statuses{"STARTING", "STARTED", "STOPPING", "STOPPED"}));
}

TEST_F(VpnServiceTest, StopWhileStoppedReportsNothing) {
    EXPECT_TRUE(service_->stopTunnel());
    ASSERT_TRUE(start()); // the first change the callback sees is this start's
    EXPECT_EQ(statuses_.waitForCount(1).front(), "STARTING");
}

TEST_F(VpnServiceTest, StatusReadDuringAStartWaitsForItsEnd) {
    control({{"ServiceStart", {{"delay_ms", 200}}}});
    std::jthread starter([this] { start(); });
    statuses_.waitForCount(1); // the start is under way
    EXPECT_EQ(service_->currentStatus(), "STARTED");
}

TEST_F(VpnServiceTest, CallbackMayReadTheStatus) {
    std::promise<std::string> seen;
    service_->setStatusCallback([&](const std::string& status) {
        if (status == "STARTED")
            seen.set_value(service_->currentStatus());
    });
    ASSERT_TRUE(start());
    EXPECT_EQ(seen.get_future().get(), "STARTED");
}

TEST_F(VpnServiceTest, DestructionStopsARunningService) {
    ASSERT_TRUE(start());
    service_.reset();
    EXPECT_EQ(statuses_.received(), (Statuses{"STARTING", "STARTED", "STOPPING", "STOPPED"}));
    EXPECT_TRUE(logHas("Service stopped"));
}

// Starts, stops and log writes from many threads at once: the statuses stay well formed
// and the log holds whole lines only.
TEST_F(VpnServiceTest, ConcurrentStartsStopsAndWritesKeepOrder) {
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([this] {
                for (int i = 0; i < 10; ++i) {
                    start();
                    service_->stopTunnel();
                }
            });
        }
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                corvalin::host::writeDebugLog("INFO writer line " + std::to_string(i));
        });
    }
    service_.reset();
    const auto seen = statuses_.received();
    ASSERT_EQ(seen.size() % 2, 0u);
    std::string state = "STOPPED";
    for (const auto& status : seen) {
        if (status == "STARTING" || status == "STOPPING") {
            EXPECT_EQ(state, status == "STARTING" ? "STOPPED" : "STARTED");
        } else {
            EXPECT_TRUE(state == "STARTING" || (state == "STOPPING" && status == "STOPPED"))
                << status;
        }
        state = status;
    }
    EXPECT_EQ(state, "STOPPED");
    for (const auto& line : logLines())
        EXPECT_TRUE(entryText(line)) << line;
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(countEntries("INFO writer line " + std::to_string(i)), 1);
}

} // namespace
