// The program in its service mode, as a process of its own, started the ways the window starts
// it: through stand-ins of the elevation prompt (small shell scripts that, like pkexec, clear
// the environment and run the program, or refuse), and directly. The stand-in tunnel library
// runs in the service and its log reaches the window's side.
#include "platform/linux_privilege_backend.h"
#include "service/service_starter.h"

#include "heard_from_service.h"
#include "scoped_environment.h"
#include "test_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGlobal>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::LinuxElevationSettings;
using corvalin::host::platform::LinuxPrivilegeBackend;
using corvalin::host::service::ProcessServiceStarter;
using corvalin::host::service::ServiceConnection;
using corvalin::host::service::ServiceProcessSettings;
using corvalin::host::service::ServiceStartMode;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::waitFor;
using namespace std::chrono_literals;

namespace {

// Writes an executable shell script into `folder`.
std::string writeScript(const TempDir& folder, const std::string& name, const std::string& body) {
    const std::string path = folder.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// pkexec clears the environment and runs the program in its own process as root; this
// stand-in does the same except for the change of user.
constexpr const char* kAcceptingPrompt = "exec env -i PATH=/usr/bin:/bin HOME=/root \"$@\"";

std::string program() {
    return qEnvironmentVariable("CORVALIN_OUT_DIR").toStdString() + "/corvalin";
}

bool processEnded(pid_t pid) {
    // Reaped by the starter's own waiting thread, the process is gone from the table.
    return ::kill(pid, 0) != 0;
}

class ServiceProcess : public testing::Test {
protected:
    ServiceProcessSettings settingsWithPrompt(const std::string& promptBody) {
        ServiceProcessSettings settings;
        settings.promptProgramCandidates = {folder.path() + "/missing",
                                            writeScript(folder, "pkexec", promptBody)};
        settings.programPath = program();
        settings.elevatedUid = ::geteuid();
        return settings;
    }
    std::string hostFolder() const { return dataHome.path() + "/com.orvendel.corvalin"; }

    TempDir folder;
    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
    ScopedEnvironment noChosenPrompt{"CORVALIN_ELEVATION_PROGRAM", ""};
    HeardFromService heard;
};

TEST_F(ServiceProcess, PromptIsAvailableOnlyWhenItsProgramExists) {
    LinuxElevationSettings settings;
    settings.promptProgramCandidates = {folder.path() + "/missing"};
    EXPECT_FALSE(LinuxPrivilegeBackend(settings).elevationPromptAvailable());
    settings.promptProgramCandidates.push_back(writeScript(folder, "pkexec", "exit 0"));
    EXPECT_TRUE(LinuxPrivilegeBackend(settings).elevationPromptAvailable());
}

TEST_F(ServiceProcess, TheChosenElevationProgramComesFirst) {
    const std::string chosen = writeScript(folder, "other-prompt", "exit 0");
    ScopedEnvironment choice{"CORVALIN_ELEVATION_PROGRAM", chosen};
    EXPECT_EQ(corvalin::host::platform::elevationPromptProgram({"/bin/sh"}),
              std::optional<std::string>(chosen));
    ScopedEnvironment relative{"CORVALIN_ELEVATION_PROGRAM", "other-prompt"};
    EXPECT_EQ(corvalin::host::platform::elevationPromptProgram({"/bin/sh"}),
              std::optional<std::string>("/bin/sh"));
}

// Through the prompt the service gets a cleared environment: it learns the window's folders
// from the start message alone, so the library's control file in the host's data folder
// holds the first start back, and its log lines reach the window.
TEST_F(ServiceProcess, StartsThroughThePromptRunsTheLibraryAndSendsItsLog) {
    std::filesystem::create_directories(hostFolder());
    std::ofstream(hostFolder() + "/quillnet-control.json")
        << R"({"ServiceStart": {"fail": "held back by the control file"}})";
    ProcessServiceStarter starter(settingsWithPrompt(kAcceptingPrompt));

    auto result = starter.start(ServiceStartMode::Elevated, heard.handlers());
    ASSERT_EQ(result.outcome, ElevatedStartOutcome::Started);
    ServiceConnection& service = *result.connection;
    EXPECT_NE(service.servicePid(), ::getpid());
    EXPECT_EQ(service.hasRights(), ::geteuid() == 0);

    const std::string config = R"({"outbounds":[{"type":"direct","tag":"direct"}]})";
    EXPECT_EQ(service.start(config), std::optional<bool>(false));
    std::filesystem::remove(hostFolder() + "/quillnet-control.json");
    EXPECT_EQ(service.start(config), std::optional<bool>(true));
    EXPECT_EQ(service.status(), std::optional<std::string>("STARTED"));
    EXPECT_EQ(service.stop(), std::optional<bool>(true));

    EXPECT_THAT(heard.statuses(),
                ElementsAre("STARTING", "STOPPED", "STARTING", "STARTED", "STOPPING", "STOPPED"));
    const std::string log = heard.logLines();
    EXPECT_THAT(log, HasSubstr("Failed to start service: held back by the control file"));
    EXPECT_THAT(log, HasSubstr("inbound/tun: service 2 started"));
    EXPECT_THAT(log, HasSubstr("Service stopped"));
    // The service never wrote a log of its own: the window's side keeps it.
    EXPECT_FALSE(std::filesystem::exists(hostFolder() + "/debug.log"));

    const pid_t pid = service.servicePid();
    result.connection.reset();
    EXPECT_TRUE(waitFor([&] { return processEnded(pid); }, 15s))
        << "the service outlived its window";
}

struct EndedPromptCase {
    const char* name;
    const char* promptBody;
    ElevatedStartOutcome outcome;
    int errorCode;
};
void PrintTo(const EndedPromptCase& c, std::ostream* out) {
    *out << c.name;
}

class EndedPrompt : public ServiceProcess, public testing::WithParamInterface<EndedPromptCase> {};

TEST_P(EndedPrompt, GivesTheOutcomeOfItsExit) {
    ProcessServiceStarter starter(settingsWithPrompt(GetParam().promptBody));

    const auto result = starter.start(ServiceStartMode::Elevated, {});

    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.errorCode, GetParam().errorCode);
    EXPECT_EQ(result.connection, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, EndedPrompt,
    testing::Values(EndedPromptCase{"Dismissed", "exit 126", ElevatedStartOutcome::Declined, 126},
                    EndedPromptCase{"NotAuthorised", "exit 127", ElevatedStartOutcome::Declined,
                                    127},
                    EndedPromptCase{"OtherFailure", "exit 3", ElevatedStartOutcome::Failed, 3},
                    EndedPromptCase{"ProgramThatNeverListens", "exec /bin/true",
                                    ElevatedStartOutcome::Failed, 0},
                    // The service refuses a start that is not its only argument.
                    EndedPromptCase{"ServiceModeWithMoreArguments", "exec \"$@\" extra",
                                    ElevatedStartOutcome::Failed, 2}),
    [](const testing::TestParamInfo<EndedPromptCase>& info) {
        return std::string(info.param.name);
    });

// The window talks to nothing but the service it asked for: a listener of another user is
// refused before the token goes out, and that service, never joined, ends by itself.
TEST_F(ServiceProcess, AServiceOfAnotherUserIsNotTrusted) {
    ServiceProcessSettings settings = settingsWithPrompt(kAcceptingPrompt);
    settings.elevatedUid = ::geteuid() + 1;

    const auto result = ProcessServiceStarter(settings).start(ServiceStartMode::Elevated, {});

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
}

TEST_F(ServiceProcess, NoPromptProgramStartsNothing) {
    ServiceProcessSettings settings;
    settings.promptProgramCandidates = {folder.path() + "/missing"};
    settings.programPath = program();

    const auto result = ProcessServiceStarter(settings).start(ServiceStartMode::Elevated, {});

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
    EXPECT_EQ(result.errorCode, ENOENT);
}

// Children of this process that have not been reaped, or still run.
int unreapedChildren(const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.find("(" + name + ")") != std::string::npos)
            ++count;
    }
    return count;
}

TEST_F(ServiceProcess, APromptThatNeverEndsIsEndedAndReaped) {
    ServiceProcessSettings settings = settingsWithPrompt("exec sleep 30");
    settings.promptDeadline = 300ms;

    const auto result = ProcessServiceStarter(settings).start(ServiceStartMode::Elevated, {});

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
    EXPECT_EQ(result.errorCode, ETIMEDOUT);
    EXPECT_TRUE(waitFor([] { return unreapedChildren("sleep") == 0; }));
}

// Started directly, the service keeps this process's environment (its control file here) and
// rights. Closing the connection in the middle of a start, as a dying window does, leaves no
// tunnel running: the service finishes the start, stops the tunnel and ends.
TEST_F(ServiceProcess, AWindowGoneMidStartLeavesTheServiceToStopAndEnd) {
    const std::string control = folder.path() + "/control.json";
    std::ofstream(control) << R"({"ServiceStart": {"delay_ms": 400}})";
    ScopedEnvironment controlVariable{"QUILLNET_CONTROL", control};
    ServiceProcessSettings settings;
    settings.programPath = program();
    // The service shares this process's standard error, where its lines show what it did.
    testing::internal::CaptureStderr();
    auto result =
        ProcessServiceStarter(settings).start(ServiceStartMode::OwnRights, heard.handlers());
    ASSERT_EQ(result.outcome, ElevatedStartOutcome::Started);
    std::shared_ptr<ServiceConnection> service = std::move(result.connection);
    const pid_t pid = service->servicePid();

    std::thread starting([service] { service->start(R"({"outbounds":[]})"); });
    ASSERT_TRUE(waitFor([&] { return !heard.statuses().empty(); }));
    service->close();
    starting.join();

    EXPECT_TRUE(waitFor([&] { return processEnded(pid); }, 15s));
    const std::string lines = testing::internal::GetCapturedStderr();
    // The start was under way (STARTING), then the window's side closed: it hears "STOPPED".
    EXPECT_THAT(heard.statuses(), ElementsAre("STARTING", "STOPPED"));
    EXPECT_THAT(lines, HasSubstr("[VPNService] Service started successfully\n"));
    EXPECT_THAT(lines, HasSubstr("[VPNService] Service stopped\n"));
}

} // namespace
