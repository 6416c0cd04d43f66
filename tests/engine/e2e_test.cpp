// The built program: it starts and shows its window; without data/app.so it ends with 1.
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace testing_support;

namespace {

// Runs the built program as a child process and judges it by its stderr lines and exit code. The
// folder that holds it comes from an environment variable, and both tests stop at once when that
// is unset. One test runs the program in place, the other a copy of its folder.
QString outDir() {
    return qEnvironmentVariable("CORVALIN_OUT_DIR");
}

TEST(Program, StartsAndShowsItsWindow) {
    ASSERT_FALSE(outDir().isEmpty());
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(outDir() + "/corvalin", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray err;
    const bool shown = waitFor(
        [&] {
            // Reading empties the process's buffer, so the pieces are gathered here; the awaited
            // line may arrive split over several reads.
            err += program.readAllStandardError();
            return err.contains("[host] main window shown") ||
                   program.state() == QProcess::NotRunning;
        },
        60s);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(err.contains("[host] main window shown")) << err.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << err.toStdString();
    program.kill();
    program.waitForFinished(10000);
}

TEST(Program, EndsWithOneWhenTheAppLibraryIsMissing) {
    ASSERT_FALSE(outDir().isEmpty());
    // A copy of the program folder without its "data" folder.
    TempDir copy;
    const QDir out(outDir());
    // QDir::Files leaves out subfolders, which is what keeps "data" out of the copy.
    for (const QString& name : out.entryList(QDir::Files)) {
        ASSERT_TRUE(
            QFile::copy(out.filePath(name), QString::fromStdString(copy.path()) + "/" + name));
    }
    QFile::setPermissions(QString::fromStdString(copy.path()) + "/corvalin",
                          QFile::permissions(out.filePath("corvalin")));
    QProcess program;
    program.start(QString::fromStdString(copy.path()) + "/corvalin", {});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QByteArray err = program.readAllStandardError();
    // The exit code means something only after a normal exit, not after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("[engine] cannot start: app library not found")) << err.toStdString();
}

} // namespace
