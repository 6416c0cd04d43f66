// The stand-in library's own promises, called directly through its C interface.
#include "hostile_json.h"
#include "test_helpers.h"

#include <quillnet/libquillnet.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Copies and releases a returned text.
std::optional<std::string> take(char* text) {
    if (!text)
        return std::nullopt;
    std::string copy(text);
    FreeString(text);
    return copy;
}

std::mutex linesLock;
std::vector<std::string> lines;

void collectLine(const char* text) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(text);
}

class QuillnetStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("QUILLNET_CONTROL");
        ASSERT_EQ(take(::Setup(folder_.path().c_str(), folder_.path().c_str(), "", 0, 0)),
                  std::nullopt);
        options_.log_callback = &collectLine;
        std::lock_guard guard(linesLock);
        lines.clear();
    }
    void TearDown() override { EXPECT_EQ(QuillnetOutstandingTexts(), 0); }

    int64_t create(
        const std::string& configuration = R"({"outbounds":[{"type":"direct","tag":"direct"}]})") {
        return NewService(configuration.c_str(), -1, &options_);
    }
    void control(const std::string& content) {
        std::ofstream(folder_.path() + "/quillnet-control.json") << content;
    }

    testing_support::TempDir folder_;
    QuillnetOptions options_{};
};

TEST_F(QuillnetStandinTest, AcceptsEmptyFolderTexts) {
    EXPECT_EQ(take(::Setup("", "", "", 0, 0)), std::nullopt);
    const int64_t handle = create();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
}

TEST_F(QuillnetStandinTest, HandlesAreNonZeroAndNeverReused) {
    const int64_t first = create();
    EXPECT_EQ(take(ServiceClose(first)), std::nullopt);
    const int64_t second = create();
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(take(ServiceClose(second)), std::nullopt);
}

TEST_F(QuillnetStandinTest, RefusesUnknownOrRepeatedUse) {
    const int64_t handle = create();
    EXPECT_EQ(take(ServiceStart(handle)), std::nullopt);
    EXPECT_TRUE(take(ServiceStart(handle)).has_value()) << "started twice";
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    EXPECT_TRUE(take(ServiceClose(handle)).has_value()) << "the handle is gone";
    EXPECT_TRUE(take(ServiceStart(handle)).has_value());
}

TEST_F(QuillnetStandinTest, LastErrorExplainsTheRefusalAndIsClearedBySuccess) {
    EXPECT_EQ(NewService("[]", -1, &options_), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()),
              "invalid configuration: configuration is not a JSON object");
    EXPECT_EQ(NewService(nullptr, -1, &options_), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()), "no configuration given");
    const int64_t handle = create();
    EXPECT_EQ(take(LibquillnetGetLastError()), std::nullopt);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
}

TEST_F(QuillnetStandinTest, LogsFromItsOwnThreadAndNeverTheConfiguration) {
    const auto before = std::vector<fs::path>(fs::directory_iterator(folder_.path()), {});
    const int64_t handle = create(R"({"outbounds":[{"type":"trojan","tag":"n","server":"192.0.2.1",
        "server_port":443,"password":"do-not-leak"}]})");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(take(ServiceStart(handle)), std::nullopt);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    std::lock_guard guard(linesLock);
    ASSERT_GE(lines.size(), 4u);
    bool coloured = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("do-not-leak"), std::string::npos) << line;
        coloured = coloured || line.starts_with("\x1b[");
    }
    EXPECT_TRUE(coloured);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder_.path()), {}), before)
        << "nothing is written to the working folder";
}

TEST_F(QuillnetStandinTest, ControlFileFailsChosenCalls) {
    control(R"({"NewService": {"fail": "no"}, "ServiceClose": {"fail": "stuck"}})");
    EXPECT_EQ(create(), -1);
    EXPECT_EQ(take(LibquillnetGetLastError()), "no");
    control(R"({"ServiceClose": {"fail": "stuck"}})");
    const int64_t handle = create();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(take(ServiceClose(handle)), "stuck");
    fs::remove(folder_.path() + "/quillnet-control.json");
    EXPECT_TRUE(take(ServiceClose(handle)).has_value()) << "closed even though the call failed";
}

// Capabilities belong to a thread: this one gives up network administration for its own calls
// (for a process without it there is nothing to give up).
void dropNetworkAdminOfThisThread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
}

TEST_F(QuillnetStandinTest, ControlFileCanAskForNetworkRightsAsTheRealLibraryNeeds) {
    control(R"({"NewService": {"needs_network_admin": true}})");
    std::optional<std::string> refusal;
    std::thread withoutRights([&] {
        dropNetworkAdminOfThisThread();
        if (create() == -1)
            refusal = take(LibquillnetGetLastError());
    });
    withoutRights.join();
    EXPECT_EQ(refusal, "operation not permitted: the tunnel device needs network administration "
                       "rights");
    if (::geteuid() == 0) { // root keeps the rights on this thread
        const int64_t handle = create();
        EXPECT_GT(handle, 0);
        EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    }
}

TEST_F(QuillnetStandinTest, EnvironmentNamesTheControlFile) {
    const std::string elsewhere = folder_.path() + "/elsewhere.json";
    std::ofstream(elsewhere) << R"({"Setup": {"fail": "refused"}})";
    setenv("QUILLNET_CONTROL", elsewhere.c_str(), 1);
    EXPECT_EQ(take(::Setup("", "", "", 0, 0)), "refused");
    unsetenv("QUILLNET_CONTROL");
}

TEST_F(QuillnetStandinTest, MalformedControlFileIsIgnored) {
    for (const char* content :
         {"not json", "[1]", R"({"NewService": 3})", R"({"NewService": {"fail": 7}})",
          R"({"NewService": {"delay_ms": -1}})", R"({"NewService": {"needs_network_admin": 1}})"}) {
        control(content);
        const int64_t handle = create();
        EXPECT_GT(handle, 0) << content;
        EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
    }
}

TEST_F(QuillnetStandinTest, CountsForeignFrees) {
    const int64_t before = QuillnetForeignFrees();
    char* error = ServiceStart(-5);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(QuillnetOutstandingTexts(), 1);
    FreeString(error);
    char notOurs[] = "not ours";
    FreeString(notOurs);
    EXPECT_EQ(QuillnetForeignFrees(), before + 1);
}

} // namespace

namespace {

// Start and close of one handle from two threads: close waits for the start, never leaving
// its thread object running (which aborted the process).
TEST_F(QuillnetStandinTest, StartAndCloseFromTwoThreadsNeverAbort) {
    for (int round = 0; round < 200; ++round) {
        const int64_t handle = create();
        ASSERT_GT(handle, 0);
        std::optional<std::string> started;
        std::thread starter([&] { started = take(ServiceStart(handle)); });
        const auto closed = take(ServiceClose(handle));
        starter.join();
        EXPECT_EQ(closed, std::nullopt);
        if (started)
            EXPECT_NE(started->find("unknown service handle"), std::string::npos) << *started;
    }
}

TEST_F(QuillnetStandinTest, AFifoAsControlFileIsIgnoredWithoutBlocking) {
    const std::string fifo = folder_.path() + "/quillnet-control.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto setup = std::async(std::launch::async, [&] {
        return take(::Setup(folder_.path().c_str(), folder_.path().c_str(), "", 0, 0));
    });
    if (setup.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Unblock the stuck reader before failing, so the test program can end.
        std::ofstream(fifo) << "{}";
        FAIL() << "Setup blocked on a fifo";
    }
    EXPECT_EQ(setup.get(), std::nullopt);
}

struct RefusedConfiguration {
    const char* name;
    std::string configuration;
    const char* reason;
};

class QuillnetRefusals : public QuillnetStandinTest,
                         public ::testing::WithParamInterface<RefusedConfiguration> {};

TEST_P(QuillnetRefusals, NameTheLoopOrThePath) {
    EXPECT_EQ(create(GetParam().configuration), -1);
    const auto error = take(LibquillnetGetLastError());
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(GetParam().reason), std::string::npos) << *error;
}

const std::string kNode = R"({"type":"vless","tag":"node","server":"a.test","server_port":443})";

INSTANTIATE_TEST_SUITE_P(
    Cases, QuillnetRefusals,
    ::testing::Values(
        RefusedConfiguration{
            "GroupInsideItself",
            R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["Proxy"]}]})",
            "\"Proxy\" leads to itself"},
        RefusedConfiguration{"GroupsInsideEachOther",
                             R"({"outbounds":[{"type":"selector","tag":"A","outbounds":["B"]},)"
                             R"({"type":"urltest","tag":"B","outbounds":["A"]}]})",
                             "in a loop"},
        RefusedConfiguration{"DetourToItself",
                             R"({"outbounds":[{"type":"vless","tag":"node","server":"a.test",)"
                             R"("server_port":443,"detour":"node"}]})",
                             "\"node\" leads to itself"},
        RefusedConfiguration{"DetourThroughAGroupBackToItself",
                             R"({"outbounds":[{"type":"selector","tag":"G","outbounds":["n"]},)"
                             R"({"type":"vless","tag":"n","server":"a.test","server_port":1,)"
                             R"("detour":"G"}]})",
                             "in a loop"},
        RefusedConfiguration{"RuleSetPathWithANul",
                             R"({"outbounds":[)" + kNode +
                                 R"(],"route":{"rule_set":[{"tag":"r","type":"local",)"
                                 R"("path":"rules.srs\u0000../../etc/passwd"}]}})",
                             "rule set \"r\""},
        RefusedConfiguration{"NestedTooDeeply",
                             R"({"outbounds":[)" + kNode + R"(],"experimental":)" +
                                 testing_support::deeplyNestedJson() + "}",
                             "nests too deeply"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuillnetStandinTest, AChainWithoutALoopIsAccepted) {
    const int64_t handle = create(
        R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","node"]},)"
        R"({"type":"urltest","tag":"auto","outbounds":["node"]},)"
        R"({"type":"vless","tag":"node","server":"a.test","server_port":443,"detour":"hop"},)"
        R"({"type":"vless","tag":"hop","server":"b.test","server_port":443}]})");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(take(ServiceClose(handle)), std::nullopt);
}

} // namespace
