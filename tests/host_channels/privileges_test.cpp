// The elevation decisions over a fake backend and a fake tunnel service: answers, console
// lines and one-time checks. The request starts the service and this process goes on.
#include "fake_privilege_backend.h"
#include "platform/privileges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using corvalin::host::platform::ElevatedServiceControl;
using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::ElevatedStartResult;
using corvalin::host::platform::PrivilegeOptions;
using corvalin::host::platform::Privileges;
using testing::ElementsAreArray;

namespace {

// Collects what the privileges write.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> out;
    std::vector<std::string> err;

    void record(std::vector<std::string>& lines, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    }
    PrivilegeOptions options() {
        PrivilegeOptions options;
        options.writeLine = [this](std::string_view line) { record(out, line); };
        options.writeErrorLine = [this](std::string_view line) { record(err, line); };
        return options;
    }
};

// A tunnel service whose rights and start the test sets.
struct FakeService : ElevatedServiceControl {
    bool rights = false;
    ElevatedStartResult result{ElevatedStartOutcome::Started, 0};
    int starts = 0;
    bool serviceHasRights() override { return rights; }
    ElevatedStartResult startElevatedService() override {
        ++starts;
        rights = result.outcome == ElevatedStartOutcome::Started;
        return result;
    }
};

struct ElevationCase {
    const char* name;
    bool admin;
    bool promptAvailable;
    bool serviceRunning;
    ElevatedStartResult start;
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
    FakeService service;
    service.rights = c.serviceRunning;
    service.result = c.start;
    Recorder recorder;
    Privileges privileges(std::make_unique<FakePrivilegeBackend>(state), recorder.options());

    EXPECT_EQ(privileges.requestElevation(service), c.expectedReply);
    EXPECT_EQ(service.starts, c.expectedStarts);
    EXPECT_THAT(recorder.out, ElementsAreArray(c.expectedOut));
    EXPECT_THAT(recorder.err, ElementsAreArray(c.expectedErr));
}

const ElevatedStartResult kStarted{ElevatedStartOutcome::Started, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, ElevationFlow,
    testing::Values(ElevationCase{"AlreadyAdministrator",
                                  true,
                                  true,
                                  false,
                                  kStarted,
                                  true,
                                  0,
                                  {"Already running as administrator"},
                                  {}},
                    ElevationCase{"ServiceAlreadyRunsWithTheRights",
                                  false,
                                  true,
                                  true,
                                  kStarted,
                                  true,
                                  0,
                                  {"Tunnel service already running with administrator rights"},
                                  {}},
                    ElevationCase{"NoElevationMechanism",
                                  false,
                                  false,
                                  false,
                                  kStarted,
                                  true,
                                  0,
                                  {"UAC is disabled, assuming permission granted"},
                                  {}},
                    ElevationCase{"PromptAcceptedStartsTheServiceAndGoesOn",
                                  false,
                                  true,
                                  false,
                                  kStarted,
                                  true,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "Elevated tunnel service started, this process keeps running"},
                                  {}},
                    ElevationCase{"PromptDeclined",
                                  false,
                                  true,
                                  false,
                                  {ElevatedStartOutcome::Declined, 126},
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "User cancelled elevation request",
                                   "Elevation request failed or was cancelled"},
                                  {}},
                    ElevationCase{"StartFailed",
                                  false,
                                  true,
                                  false,
                                  {ElevatedStartOutcome::Failed, 5},
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "Elevation request failed or was cancelled"},
                                  {"ShellExecuteEx failed with error: 5"}},
                    ElevationCase{"NoProgramPath",
                                  false,
                                  true,
                                  false,
                                  {ElevatedStartOutcome::NoProgramPath, 0},
                                  false,
                                  1,
                                  {"Requesting elevation via UAC...",
                                   "Elevation request failed or was cancelled"},
                                  {"Failed to get executable path"}}),
    [](const testing::TestParamInfo<ElevationCase>& info) { return std::string(info.param.name); });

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

} // namespace
