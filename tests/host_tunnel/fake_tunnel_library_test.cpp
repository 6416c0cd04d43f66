// The wrapper against a fake library behind the same function table, where faults and
// call details are easier to stage and observe.
#include "host_tunnel_fixture.h"

#include "host_folders.h"
#include "vpn_service.h"

#include <cstring>
#include <filesystem>
#include <future>
#include <set>

namespace {

using namespace host_tunnel_testing;
using corvalin::host::TunnelLibrary;
using corvalin::host::VPNService;
using Statuses = std::vector<std::string>;

struct SetupCall {
    std::string base, working, temporary;
    int64_t a, b;
};

// The fake's state is process-wide because the table holds plain function pointers.
struct Fake {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<SetupCall> setups;
    std::string configuration;
    int32_t newServiceFlag = 0;
    std::vector<unsigned char> optionBytes;
    const char* setupError = nullptr;
    bool newServiceFails = false;
    const char* lastError = nullptr;
    const char* startError = nullptr;
    const char* closeError = nullptr;
    std::set<char*> outstanding;
    int closes = 0;

    char* text(const char* value) {
        if (!value)
            return nullptr;
        char* copy = strdup(value);
        outstanding.insert(copy);
        return copy;
    }
};

Fake* fake = nullptr;

const TunnelLibrary kFakeLibrary{
    [](const char* base, const char* working, const char* temporary, int64_t a,
       int64_t b) -> char* {
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("Setup");
        fake->setups.push_back({base, working, temporary, a, b});
        return fake->text(fake->setupError);
    },
    [](int64_t level) {
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("SetMemoryLimit(" + std::to_string(level) + ")");
    },
    [](const char* configuration, int32_t flag, const QuillnetOptions* options) -> int64_t {
        // Log from inside the call, while the wrapper holds its service lock.
        options->log_callback("INFO logged inside NewService");
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("NewService");
        fake->configuration = configuration;
        fake->newServiceFlag = flag;
        const auto* bytes = reinterpret_cast<const unsigned char*>(options);
        fake->optionBytes.assign(bytes, bytes + sizeof(QuillnetOptions));
        return fake->newServiceFails ? -1 : 42;
    },
    []() -> char* {
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("GetLastError");
        return fake->text(fake->lastError);
    },
    [](int64_t handle) -> char* {
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("ServiceStart(" + std::to_string(handle) + ")");
        return fake->text(fake->startError);
    },
    [](int64_t handle) -> char* {
        std::lock_guard guard(fake->lock);
        fake->calls.push_back("ServiceClose(" + std::to_string(handle) + ")");
        ++fake->closes;
        return fake->text(fake->closeError);
    },
    [](char* text) {
        std::lock_guard guard(fake->lock);
        EXPECT_EQ(fake->outstanding.erase(text), 1u) << "released a text that was not outstanding";
        free(text);
    },
};

class FakeLibraryTest : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        fake = &state_;
        service_ = std::make_unique<VPNService>(kFakeLibrary);
        service_->setStatusCallback(
            [this](const std::string& status) { statuses_.record(status); });
    }
    void TearDown() override {
        service_.reset();
        EXPECT_TRUE(state_.outstanding.empty()) << "every returned text is released";
        fake = nullptr;
        HostFolderTest::TearDown();
    }
    std::vector<std::string> calls() {
        std::lock_guard guard(state_.lock);
        return state_.calls;
    }

    Fake state_;
    StatusRecorder statuses_;
    std::unique_ptr<VPNService> service_;
};

TEST_F(FakeLibraryTest, SetsTheLibraryUpOncePerProcessInTheHostFolder) {
    state_.setupError = "cannot use folder";
    setenv("TMPDIR", "/var/tmp/", 1);
    ASSERT_TRUE(service_->startTunnel("{}"));
    ASSERT_TRUE(service_->stopTunnel());
    VPNService another(kFakeLibrary);
    ASSERT_TRUE(another.startTunnel("{}"));
    unsetenv("TMPDIR");

    ASSERT_EQ(state_.setups.size(), 1u);
    const auto& setup = state_.setups.front();
    EXPECT_EQ(setup.base, hostFolder());
    EXPECT_EQ(setup.working, hostFolder());
    EXPECT_EQ(setup.temporary, "/var/tmp");
    EXPECT_EQ(setup.a, 0);
    EXPECT_EQ(setup.b, 0);
    EXPECT_TRUE(std::filesystem::is_directory(hostFolder()));
    const auto seen = calls();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Setup");
    EXPECT_EQ(seen[1], "SetMemoryLimit(1)") << "right after Setup, even when it failed";
    EXPECT_EQ(countEntries("Setup failed: cannot use folder"), 1);
}

TEST_F(FakeLibraryTest, HandsTheConfigurationOverUnreadWithTheOptionsRecord) {
    const std::string configuration = "not json at all \xff\xfe { \"secret\": 1 }";
    ASSERT_TRUE(service_->startTunnel(configuration));
    EXPECT_EQ(state_.configuration, configuration);
    EXPECT_EQ(state_.newServiceFlag, -1);
    ASSERT_EQ(state_.optionBytes.size(), 104u);
    QuillnetLogCallback callback = nullptr;
    std::memcpy(&callback, state_.optionBytes.data() + 16, sizeof callback);
    EXPECT_EQ(callback, &corvalin::host::libraryLogSink);
    for (std::size_t i = 0; i < 104; ++i) {
        if (i < 16 || i >= 24) {
            EXPECT_EQ(state_.optionBytes[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(countEntries("INFO logged inside NewService"), 1);
    EXPECT_EQ(calls().back(), "ServiceStart(42)");
}

TEST_F(FakeLibraryTest, NewServiceFailureWithoutReasonSaysUnknownError) {
    state_.newServiceFails = true;
    EXPECT_FALSE(service_->startTunnel("{}"));
    EXPECT_EQ(countEntries("Failed to create service: Unknown error"), 1);
    EXPECT_EQ(statuses_.waitForCount(2), (Statuses{"STARTING", "STOPPED"}));
    EXPECT_EQ(calls().back(), "GetLastError");
}

TEST_F(FakeLibraryTest, NewServiceFailureReasonIsReleased) {
    state_.newServiceFails = true;
    state_.lastError = "bad outbound";
    EXPECT_FALSE(service_->startTunnel("{}"));
    EXPECT_EQ(countEntries("Failed to create service: bad outbound"), 1);
}

TEST_F(FakeLibraryTest, FailedStartIsClosedBeforeStoppedIsReported) {
    state_.startError = "no tun device";
    state_.closeError = "close noise";
    std::promise<int> closesAtStopped;
    service_->setStatusCallback([&](const std::string& status) {
        if (status == "STOPPED") {
            std::lock_guard guard(state_.lock);
            closesAtStopped.set_value(state_.closes);
        }
    });
    EXPECT_FALSE(service_->startTunnel("{}"));
    EXPECT_EQ(closesAtStopped.get_future().get(), 1);
    EXPECT_EQ(calls().back(), "ServiceClose(42)");
    EXPECT_EQ(countEntries("Failed to start service: no tun device"), 1);
    for (const auto& entry : entryTexts())
        EXPECT_EQ(entry.find("close noise"), std::string::npos);
}

TEST_F(FakeLibraryTest, StatusCallbackNeverHoldsUpTheChangeNorTheLock) {
    std::promise<void> release;
    auto released = release.get_future().share();
    service_->setStatusCallback([&, released](const std::string& status) {
        statuses_.record(status);
        released.wait(); // a slow receiver
    });
    EXPECT_TRUE(service_->startTunnel("{}")) << "the start ends while the receiver is busy";
    EXPECT_EQ(service_->currentStatus(), "STARTED") << "the receiver holds no service lock";
    EXPECT_TRUE(service_->stopTunnel());
    EXPECT_EQ(statuses_.waitForCount(1), Statuses{"STARTING"})
        << "the receiver is still busy with the first";
    release.set_value();
    EXPECT_EQ(statuses_.waitForCount(4), (Statuses{"STARTING", "STARTED", "STOPPING", "STOPPED"}));
}

TEST_F(FakeLibraryTest, FailedCloseIsReportedAndTheHandleDropped) {
    ASSERT_TRUE(service_->startTunnel("{}"));
    state_.closeError = "busy";
    EXPECT_FALSE(service_->stopTunnel());
    EXPECT_EQ(countEntries("Error stopping service: busy"), 1);
    EXPECT_TRUE(service_->stopTunnel());
    EXPECT_EQ(state_.closes, 1);
}

} // namespace
