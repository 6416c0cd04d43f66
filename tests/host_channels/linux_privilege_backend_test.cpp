// The Linux backend: the prompt program's presence, and the relaunch
// with its start-up handshake, with small shell scripts standing in for pkexec.
#include "platform/linux_privilege_backend.h"

#include "scoped_environment.h"
#include "test_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/unix_fd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::LinuxElevationSettings;
using corvalin::host::platform::LinuxPrivilegeBackend;
using corvalin::host::platform::UniqueFd;
using testing::HasSubstr;
using testing::Not;
using testing_support::TempDir;

namespace {

// Writes an executable shell script into `folder`.
std::string writeScript(const TempDir& folder, const std::string& name, const std::string& body) {
    const std::string path = folder.path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// pkexec clears the environment and runs the program in its own process as root; these
// stand-ins do the same except for the change of user.
constexpr const char* kAcceptingPrompt = "exec env -i PATH=/usr/bin:/bin HOME=/root \"$@\"";

class LinuxRelaunch : public testing::Test {
protected:
    LinuxElevationSettings settingsWithPrompt(const std::string& promptBody) {
        LinuxElevationSettings settings;
        settings.promptProgramCandidates = {folder.path() + "/missing",
                                            writeScript(folder, "pkexec", promptBody)};
        settings.programPath = ELEVATED_COPY_PROBE;
        settings.confirmingUid = ::geteuid();
        return settings;
    }
    std::string report() const { return readFile(dataHome.path() + "/probe-report.txt"); }

    TempDir folder;
    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
    ScopedEnvironment display{"DISPLAY", ":42"};
};

TEST_F(LinuxRelaunch, PromptIsAvailableOnlyWhenItsProgramExists) {
    LinuxElevationSettings settings;
    settings.promptProgramCandidates = {folder.path() + "/missing"};
    EXPECT_FALSE(LinuxPrivilegeBackend(settings).elevationPromptAvailable());
    EXPECT_TRUE(LinuxPrivilegeBackend(settingsWithPrompt("exit 0")).elevationPromptAvailable());
}

TEST_F(LinuxRelaunch, ConfirmedCopyCountsAsStartedAndGetsTheInvokersDisplayAndFolders) {
    LinuxPrivilegeBackend backend(settingsWithPrompt(kAcceptingPrompt));

    const auto result = backend.startElevatedCopy();

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Started);
    ASSERT_TRUE(
        testing_support::waitFor([&] { return report().find("DISPLAY=") != std::string::npos; }));
    // The copy found its report folder through the invoker's XDG_DATA_HOME, got the display,
    // and its app sees no handshake arguments.
    EXPECT_THAT(report(), HasSubstr("elevated=1\narguments=0\nDISPLAY=:42\n"));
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

class EndedPrompt : public LinuxRelaunch, public testing::WithParamInterface<EndedPromptCase> {};

TEST_P(EndedPrompt, GivesTheOutcomeOfItsExit) {
    LinuxPrivilegeBackend backend(settingsWithPrompt(GetParam().promptBody));

    const auto result = backend.startElevatedCopy();

    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.errorCode, GetParam().errorCode);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, EndedPrompt,
    testing::Values(EndedPromptCase{"Dismissed", "exit 126", ElevatedStartOutcome::Declined, 126},
                    EndedPromptCase{"NotAuthorised", "exit 127", ElevatedStartOutcome::Declined,
                                    127},
                    EndedPromptCase{"OtherFailure", "exit 3", ElevatedStartOutcome::Failed, 3},
                    EndedPromptCase{"CopyWithoutConfirmation", "exec /bin/true",
                                    ElevatedStartOutcome::Failed, 0},
                    // Not acknowledged, the copy ends itself (exit code 3 of the probe).
                    EndedPromptCase{"WrongToken", "exec env -i PROBE_CORRUPT_TOKEN=1 \"$@\"",
                                    ElevatedStartOutcome::Failed, 3}),
    [](const testing::TestParamInfo<EndedPromptCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(LinuxRelaunch, ConfirmationFromAnotherUserIsNotTrusted) {
    LinuxElevationSettings settings = settingsWithPrompt(kAcceptingPrompt);
    settings.confirmingUid = ::geteuid() + 1;

    const auto result = LinuxPrivilegeBackend(settings).startElevatedCopy();

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
}

TEST_F(LinuxRelaunch, NoPromptProgramStartsNothing) {
    LinuxElevationSettings settings;
    settings.promptProgramCandidates = {folder.path() + "/missing"};
    settings.programPath = ELEVATED_COPY_PROBE;

    const auto result = LinuxPrivilegeBackend(settings).startElevatedCopy();

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
    EXPECT_THAT(report(), Not(HasSubstr("elevated")));
}

// Runs the probe as an elevated copy told to confirm at `socketPath`; its exit code.
int runCopy(const std::string& socketPath, const QStringList& extra = {},
            const char* ackWaitMs = "10000") {
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_PLUGIN_PATH");
    environment.insert("PROBE_ACK_WAIT_MS", ackWaitMs);
    copy.setProcessEnvironment(environment);
    copy.setProgram(ELEVATED_COPY_PROBE);
    copy.setArguments(
        QStringList{"--corvalin-elevated-handshake=" + QString::fromStdString(socketPath),
                    "--corvalin-elevated-token=0123"} +
        extra);
    copy.start();
    if (!copy.waitForFinished(30000))
        return -1;
    return copy.exitCode();
}

TEST_F(LinuxRelaunch, ElevatedCopyTakesOnlyTheInvokersDisplayFoldersAndSettings) {
    const int exitCode =
        runCopy(folder.path() + "/nobody-listens.sock",
                {"--corvalin-invoker-env=DISPLAY=:7",
                 "--corvalin-invoker-env=QT_PLUGIN_PATH=/tmp/planted", "--app-argument"});

    // Nobody took the start: the copy ends itself. The app would have seen its own argument
    // only.
    EXPECT_EQ(exitCode, 3);
    EXPECT_THAT(report(), HasSubstr("elevated=2\narguments=1\nargument=--app-argument\n"
                                    "DISPLAY=:7\nQT_PLUGIN_PATH=\n"));
}

// A starter that has given up reads the confirmation but never answers it: the copy, which
// the starter's kill cannot reach once it runs as root, must end itself.
TEST_F(LinuxRelaunch, CopyWithoutAnAcknowledgementEndsItself) {
    const std::string path = folder.path() + "/starter.sock";
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    std::string confirmation;
    std::thread starter([&] {
        UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
        char chunk[128];
        const ssize_t got = ::read(peer.get(), chunk, sizeof chunk);
        if (got > 0)
            confirmation.assign(chunk, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(std::chrono::milliseconds(800)); // holds, never answers
    });

    EXPECT_EQ(runCopy(path, {}, "300"), 3);
    starter.join();
    EXPECT_EQ(confirmation, "CORVALIN-ELEVATED 0123\n");
    EXPECT_THAT(report(), HasSubstr("elevated=2\n"));
}

// Children of this process that have not been reaped, or still run.
int unreapedChildren() {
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
        if (parent == ::getpid() && line.find("(sleep)") != std::string::npos)
            ++count;
    }
    return count;
}

TEST_F(LinuxRelaunch, ACopyThatNeverConfirmsIsEndedAndReaped) {
    LinuxElevationSettings settings = settingsWithPrompt("exec sleep 30");
    settings.confirmationDeadline = std::chrono::milliseconds(300);

    const auto result = LinuxPrivilegeBackend(settings).startElevatedCopy();

    EXPECT_EQ(result.outcome, ElevatedStartOutcome::Failed);
    EXPECT_TRUE(testing_support::waitFor([] { return unreapedChildren() == 0; }));
}

} // namespace
