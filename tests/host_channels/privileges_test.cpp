// The elevation decisions over a fake backend: answers, console lines, one-time checks and
// the end of the process after a successful elevation.
#include "fake_privilege_backend.h"
#include "platform/privileges.h"

#include "console_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::PrivilegeOptions;
using corvalin::host::platform::Privileges;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

namespace {

// Collects what the privileges write and when the process would end.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::vector<std::string> events; // replies and the exit, in order
    std::promise<int> exited;

    void record(std::vector<std::string>& lines, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }

    PrivilegeOptions options() {
        PrivilegeOptions options;
        options.exitDelay = std::chrono::milliseconds(0);
        options.writeLine = [this](std::string_view line) { record(out, line); };
        options.writeErrorLine = [this](std::string_view line) { record(err, line); };
        options.terminateProcess = [this](int code) {
            record(events, "exit " + std::to_string(code));
            exited.set_value(code);
        };
        return options;
    }
    std::function<void(bool)> reply() {
        return [this](bool granted) { record(events, granted ? "reply true" : "reply false"); };
    }
};

struct ElevationCase {
    const char* name;
    bool admin;
    bool promptAvailable;
    ElevatedStartOutcome startOutcome;
    int startErrorCode;
    bool expectedReply;
    int expectedStarts;
    std::vector<std::string> expectedOut;
    std::vector<std::string> expectedErr;
};
void PrintTo(const ElevationCase& c, std::ostream* out) {
    *out << c.name;
}

class ElevationFlow : public testing::TestWithParam<ElevationCase> {};

TEST_P(ElevationFlow, AnswersAndWritesTheLines) {
    const ElevationCase& c = GetParam();
    FakePrivilegeBackend::State state;
    state.admin = c.admin;
    state.promptAvailable = c.promptAvailable;
    state.startOutcome = c.startOutcome;
    state.startErrorCode = c.startErrorCode;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());

    privileges.requestElevation(recorder.reply());

    EXPECT_THAT(recorder.events, ElementsAre(c.expectedReply ? "reply true" : "reply false"));
    EXPECT_EQ(state.starts, c.expectedStarts);
    EXPECT_THAT(recorder.out, ElementsAreArray(c.expectedOut));
    EXPECT_THAT(recorder.err, ElementsAreArray(c.expectedErr));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElevationFlow,
    testing::Values(ElevationCase{"AlreadyAdministrator",
                                  true,
                                  true,
                                  ElevatedStartOutcome::Started,
                                  0,
                                  true,
                                  0,
                                  {"Already running as administrator"},
                                  {}},
                    ElevationCase{"NoElevationMechanism",
                                  false,
                                  false,
                                  ElevatedStartOutcome::Started,
                                  0,
                                  true,
                                  0,
                                  {"UAC is disabled, assuming permission granted"},
                                  {}},
                    ElevationCase{"PromptDeclined",
                                  false,
                                  true,
                                  ElevatedStartOutcome::Declined,
                                  126,
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "User cancelled elevation request",
                                   "Elevation request failed or was cancelled"},
                                  {}},
                    ElevationCase{"StartFailed",
                                  false,
                                  true,
                                  ElevatedStartOutcome::Failed,
                                  5,
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "Elevation request failed or was cancelled"},
                                  {"ShellExecuteEx failed with error: 5"}},
                    ElevationCase{"NoProgramPath",
                                  false,
                                  true,
                                  ElevatedStartOutcome::NoProgramPath,
                                  0,
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "Elevation request failed or was cancelled"},
                                  {"Failed to get executable path"}}),
    [](const testing::TestParamInfo<ElevationCase>& info) { return std::string(info.param.name); });

TEST(Elevation, AcceptedPromptRepliesTrueThenEndsTheProcessWithCodeZero) {
    FakePrivilegeBackend::State state;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());

    privileges.requestElevation(recorder.reply());

    std::future<int> exited = recorder.exited.get_future();
    ASSERT_EQ(exited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(exited.get(), 0);
    std::lock_guard lock(recorder.mutex);
    EXPECT_THAT(recorder.events, ElementsAre("reply true", "exit 0"));
    EXPECT_THAT(recorder.out, ElementsAre("Requesting elevation via UAC...",
                                          "Elevated process started, current process will exit"));
}

TEST(Elevation, RelaunchStartsNothingForAnAdministrator) {
    FakePrivilegeBackend::State state;
    state.admin = true;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());

    EXPECT_TRUE(privileges.relaunchElevated());
    EXPECT_EQ(state.starts, 0);
}

TEST(Elevation, TheFirstAnswerOfEachCheckHoldsAcrossThreads) {
    FakePrivilegeBackend::State state;
    state.admin = false;
    state.promptAvailable = true;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());

    std::vector<std::thread> askers;
    std::atomic<int> adminAnswers = 0;
    std::atomic<int> uacAnswers = 0;
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&] {
            adminAnswers += privileges.isRunningAsAdmin() ? 1 : 0;
            uacAnswers += privileges.isUacEnabled() ? 1 : 0;
        });
    for (std::thread& asker : askers)
        asker.join();

    state.admin = true;
    state.promptAvailable = false;
    EXPECT_FALSE(privileges.isRunningAsAdmin());
    EXPECT_TRUE(privileges.isUacEnabled());
    EXPECT_EQ(adminAnswers, 0);
    EXPECT_EQ(uacAnswers, 8);
    EXPECT_EQ(state.adminQueries, 1);
    EXPECT_EQ(state.promptQueries, 1);
}

// The host answers a known result on its platform thread and computes an unknown one on a
// worker: reading what is known never computes it.
TEST(Elevation, TheKnownAdminResultIsReadWithoutComputingIt) {
    FakePrivilegeBackend::State state;
    state.admin = true;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());
    EXPECT_EQ(privileges.knownAdminResult(), std::nullopt);
    EXPECT_EQ(state.adminQueries, 0);
    EXPECT_TRUE(privileges.isRunningAsAdmin());
    state.admin = false;
    EXPECT_EQ(privileges.knownAdminResult(), std::optional<bool>(true));
    EXPECT_EQ(state.adminQueries, 1);
}

// The end of the process is real here, so it runs in a child: this test binary again, with
// only the child test below enabled.
constexpr const char* kExitChildMarker = "CORVALIN_ELEVATION_EXIT_CHILD";

TEST(ElevationExit, AcceptedPromptEndsTheProcessWithCodeZeroAfterTheReply) {
    if (qEnvironmentVariableIsSet(kExitChildMarker))
        GTEST_SKIP() << "runs in the parent only";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kExitChildMarker, "1");
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=ElevationExitChild.*"});
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));

    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_THAT(output, HasSubstr("Requesting elevation via UAC...\n"
                                  "Elevated process started, current process will exit\n"
                                  "reply: true\n"));
    EXPECT_THAT(output, Not(HasSubstr("still running")));
}

TEST(ElevationExitChild, AcceptedPromptEndsThisProcess) {
    if (!qEnvironmentVariableIsSet(kExitChildMarker))
        GTEST_SKIP() << "runs as a child only";
    FakePrivilegeBackend::State state;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state)); // real exit, 0.5 s

    privileges.requestElevation([](bool granted) {
        corvalin::host::writeConsoleLine(granted ? "reply: true" : "reply: false");
    });

    // Only the exit thread ends this process; otherwise the child fails visibly.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    corvalin::host::writeConsoleLine("still running");
    FAIL() << "the process did not end after the elevation";
}

} // namespace
