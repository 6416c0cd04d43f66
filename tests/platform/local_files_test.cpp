// The local files the client reads or is pointed at: pipes, devices, folders and oversized
// files are refused with a message that says which, and address settings must be https.
#include "platform/local_file.h"
#include "platform/settings.h"

#include "captured_log.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using corvalin::Json;
using namespace corvalin::platform;
using testing_support::CapturedLog;
using testing_support::TempDir;

TEST(LocalFile, ReadsOnlyRegularFilesUnderTheCap) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string small = dir.path() + "/small.json";
    std::ofstream(small) << "{}";
    const std::string large = dir.path() + "/large.json";
    std::ofstream(large) << std::string(2048, ' ');
    const struct {
        std::string path;
        LocalFileProblem problem;
    } cases[] = {
        {small, LocalFileProblem::None},
        {dir.path() + "/missing", LocalFileProblem::Missing},
        {dir.path(), LocalFileProblem::Folder},
        {fifo, LocalFileProblem::NotRegular},        // would block an ordinary open for ever
        {"/dev/zero", LocalFileProblem::NotRegular}, // would never end
        {large, LocalFileProblem::TooLarge},
    };
    for (const auto& c : cases) {
        const LocalFileRead read = readLocalFile(c.path, {1024});
        EXPECT_EQ(read.problem, c.problem) << c.path;
        EXPECT_EQ(read.content.has_value(), c.problem == LocalFileProblem::None) << c.path;
    }
}

TEST(SettingsFile, EachUnusableFileSaysWhatIsWrongAndKeepsTheDefaults) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {dir.path() + "/missing.json", "does not exist"},
        {dir.path(), "is a folder, not a file"},
        {fifo, "is no regular file"},
        {"/dev/zero", "is no regular file"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        EXPECT_FALSE(loadSettingsFile(c.path).supportAddress);
        ASSERT_EQ(log.lines().size(), 1u) << c.path;
        EXPECT_EQ(log.lines()[0],
                  "[settings] The settings file " + c.path + " " + c.says +
                      (c.says == "is no regular file" ? " (a pipe, socket or device)" : "") +
                      "; using the built-in settings");
    }
}

TEST(SettingsFile, AddressesThatAreNotHttpsAreIgnored) {
    std::vector<std::string> problems;
    const Json overrides = {
        {"apiBase", "http://api.test/v1"},
        {"cdnTraceUrl", "ftp://cdn.test/trace"},
        {"cardTokenUrl", "HTTPS://cards.test/token"},
        {"proxyMirrorBases", {"https://m1.test/", "http://m2.test/"}},
    };
    AppSettings base = builtInSettings();
    base.apiBase = "https://built-in.test/v1";
    const AppSettings settings = applySettingsOverrides(base, overrides, &problems);
    EXPECT_EQ(settings.apiBase, "https://built-in.test/v1");
    EXPECT_FALSE(settings.cdnTraceUrl);
    EXPECT_EQ(settings.cardTokenUrl, "HTTPS://cards.test/token");
    EXPECT_TRUE(settings.proxyMirrorBases.empty());
    EXPECT_EQ(problems, (std::vector<std::string>{"apiBase is not an https address",
                                                  "cdnTraceUrl is not an https address",
                                                  "proxyMirrorBases holds an address that is "
                                                  "not https"}));

    TempDir dir;
    const std::string path = dir.path() + "/settings.json";
    std::ofstream(path) << R"({"apiBase": "http://api.test/v1"})";
    CapturedLog log;
    EXPECT_FALSE(loadSettingsFile(path).apiBase);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[settings] Ignored: apiBase is not an https address"});
}

} // namespace
