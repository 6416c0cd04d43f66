// The Linux backend: the prompt program's presence, and the relaunch
// with its start-up handshake, with small shell scripts standing in for pkexec.
#include "platform/linux_privilege_backend.h"

#include "scoped_environment.h"
#include "test_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::LinuxElevationSettings;
using corvalin::host::platform::LinuxPrivilegeBackend;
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
                    EndedPromptCase{"WrongToken", "exec env -i PROBE_CORRUPT_TOKEN=1 \"$@\"",
                                    ElevatedStartOutcome::Failed, 0}),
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

TEST_F(LinuxRelaunch, ElevatedCopyTakesOnlyTheInvokersDisplayFoldersAndSettings) {
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_PLUGIN_PATH");
    copy.setProcessEnvironment(environment);
    copy.setProgram(ELEVATED_COPY_PROBE);
    copy.setArguments({"--corvalin-elevated-handshake=" + QString::fromStdString(folder.path()) +
                           "/nobody-listens.sock",
                       "--corvalin-elevated-token=0123", "--corvalin-invoker-env=DISPLAY=:7",
                       "--corvalin-invoker-env=QT_PLUGIN_PATH=/tmp/planted", "--app-argument"});
    copy.start();
    ASSERT_TRUE(copy.waitForFinished(30000));

    // Nobody confirmed the start, yet the copy runs on; the app sees its own argument only.
    EXPECT_EQ(copy.exitCode(), 0);
    EXPECT_THAT(report(), HasSubstr("elevated=1\narguments=1\nargument=--app-argument\n"
                                    "DISPLAY=:7\nQT_PLUGIN_PATH=\n"));
}

} // namespace
