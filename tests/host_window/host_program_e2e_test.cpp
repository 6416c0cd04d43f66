// The real program on a virtual X display: the window opens where the window rules put it,
// only after the app's first frame, and the process ends 0 when it is closed; without a
// usable app library it ends 1 without a window; a hanging tunnel stop cannot keep it alive
// past the shutdown watchdog.
#include "test_helpers.h"
#include "window_rules.h"
#include "x11_test_display.h"

#include <corvalin/version.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::waitFor;
using testing_support::X11TestDisplay;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The program folder with the app library of our choice (none when `appLibrary` is empty).
// The program is copied: the engine finds "data" beside the program's real path.
class ProgramFolder {
public:
    explicit ProgramFolder(const fs::path& appLibrary) {
        const fs::path out = qEnvironmentVariable("CORVALIN_OUT_DIR").toStdString();
        folder_ = dir_.path();
        fs::copy_file(out / "corvalin", folder_ / "corvalin");
        for (const char* library : {"libcorvalin-engine.so", "libquillnet.so"})
            fs::create_symlink(out / library, folder_ / library);
        fs::create_directories(folder_ / "data");
        if (!appLibrary.empty())
            fs::copy_file(appLibrary, folder_ / "data" / "app.so");
        fs::create_directories(folder_ / "home");
    }
    const fs::path& path() const { return folder_; }
    QString program() const { return QString::fromStdString((folder_ / "corvalin").string()); }

private:
    TempDir dir_;
    fs::path folder_;
};

class HostProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!display.ready())
            GTEST_SKIP() << "Xvfb could not be started";
    }

    void start(const ProgramFolder& folder, const QStringList& extraEnvironment = {}) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "C.UTF-8");
        environment.remove("LANGUAGE");
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        const QString home = QString::fromStdString((folder.path() / "home").string());
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/.local/share");
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        for (const QString& entry : extraEnvironment)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(environment);
        process.start(folder.program(), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QByteArray readErrors() {
        errors += process.readAllStandardError();
        return errors;
    }

    // Also what is still in the pipe, without waiting for more.
    QByteArray readErrorsWrittenSoFar() {
        process.setReadChannel(QProcess::StandardError);
        while (process.waitForReadyRead(0)) {
        }
        return readErrors();
    }

    std::optional<testing_support::X11Window> window() const {
        return display.findWindow(process.processId(), "Corvalin");
    }

    bool waitForViewableWindow() {
        return waitFor(
                   [&] {
                       readErrors();
                       auto w = window();
                       return (w && w->viewable) || process.state() == QProcess::NotRunning;
                   },
                   60s) &&
               window() && window()->viewable;
    }

    X11TestDisplay display{kScreenWidth, kScreenHeight};
    QProcess process;
    QByteArray errors;
};

TEST_F(HostProgram, OpensAtTheComputedRectangleAndEndsZeroWhenClosed) {
    ProgramFolder folder(fs::path(qEnvironmentVariable("CORVALIN_OUT_DIR").toStdString()) / "data" /
                         "app.so");
    start(folder);
    ASSERT_TRUE(waitForViewableWindow()) << readErrors().toStdString();

    // No window manager: the work area is the whole screen.
    const corvalin::host::PixelRect screen{0, 0, kScreenWidth, kScreenHeight};
    const auto expected = corvalin::host::computeInitialWindowRect(
        corvalin::host::MonitorGeometry{screen, screen}, 1.0);
    const auto shown = *window();
    EXPECT_EQ(shown.x, expected.x);
    EXPECT_EQ(shown.y, expected.y);
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);

    display.requestClose(shown.id);
    ASSERT_TRUE(process.waitForFinished(30000)) << readErrors().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << readErrors().toStdString();
}

TEST_F(HostProgram, StaysHiddenUntilTheAppsFirstFrame) {
    ProgramFolder folder(SLOW_ROOT_APP);
    start(folder);
    // Until the app has a root there is no frame, and no window may be visible. The app writes
    // its line before it sets the root, so a window seen shown must find the line in the pipe.
    while (process.state() == QProcess::Running) {
        const auto w = window();
        const bool rootSet = readErrorsWrittenSoFar().contains("[test-app] root set");
        ASSERT_FALSE(w && w->viewable && !rootSet)
            << "the window was shown before the app's first frame";
        if (rootSet)
            break;
        testing_support::drainEvents(20ms);
    }
    ASSERT_TRUE(waitForViewableWindow()) << readErrors().toStdString();
    display.requestClose(window()->id);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}

struct BrokenApp {
    const char* name;
    std::function<void(const fs::path& data)> damage;
};

void PrintTo(const BrokenApp& app, std::ostream* out) {
    *out << app.name;
}

class HostProgramWithoutApp : public HostProgram, public testing::WithParamInterface<BrokenApp> {};

TEST_P(HostProgramWithoutApp, EndsOneWithoutAWindow) {
    ProgramFolder folder({});
    GetParam().damage(folder.path() / "data");
    start(folder);
    while (process.state() == QProcess::Running && !process.waitForFinished(20)) {
        auto w = window();
        ASSERT_FALSE(w && w->viewable) << "a window was shown";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << readErrors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    DataFolder, HostProgramWithoutApp,
    testing::Values(BrokenApp{"missing", [](const fs::path&) {}},
                    BrokenApp{"damaged",
                              [](const fs::path& data) {
                                  std::ofstream(data / "app.so") << "\x7f"
                                                                    "ELF but not really";
                              }},
                    BrokenApp{"noDataFolder", [](const fs::path& data) { fs::remove_all(data); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostProgramVersion, PrintsTheVersionTextWithoutOpeningAWindow) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY"); // needs no display at all
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("CORVALIN_OUT_DIR") + "/corvalin", {"--version"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              std::string(corvalin::kVersionText) + "\n");
}

TEST_F(HostProgram, AHangingTunnelStopEndsAboutSixSecondsAfterClosing) {
    ProgramFolder folder(TUNNEL_APP);
    const fs::path control = folder.path() / "quillnet-control.json";
    std::ofstream(control) << R"({"ServiceClose": {"delay_ms": 120000}})";
    start(folder, {"QUILLNET_CONTROL=" + QString::fromStdString(control.string())});
    ASSERT_TRUE(waitForViewableWindow()) << readErrors().toStdString();
    ASSERT_TRUE(waitFor([&] { return readErrors().contains("[test-app] startKwt"); }, 30s));
    ASSERT_TRUE(readErrors().contains("[test-app] startKwt succeeded")) << errors.toStdString();

    QElapsedTimer sinceClose;
    sinceClose.start();
    display.requestClose(window()->id);
    ASSERT_TRUE(process.waitForFinished(30000)) << readErrors().toStdString();
    const auto elapsed = sinceClose.elapsed();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << readErrors().toStdString();
    // Not before the watchdog's six seconds, and long before the hung stop (120 s) would end;
    // the upper bound leaves room for a loaded machine.
    EXPECT_GE(elapsed, 5500);
    EXPECT_LE(elapsed, 25000);
}

} // namespace
