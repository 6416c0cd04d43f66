#include "host_tunnel_fixture.h"

#include "debug_log.h"
#include "host_folders.h"
#include "host_test_hooks.h"

#include <corvalin/version.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace host_tunnel_testing;
using corvalin::host::debugLogPath;
using corvalin::host::initDebugLog;
using corvalin::host::writeDebugLog;
namespace fs = std::filesystem;

constexpr const char* kMarker = "[log rotated: previous 8388608 bytes discarded]";

class DebugLogTest : public HostFolderTest {};

struct DataHomeCase {
    const char* xdgDataHome; // null: unset
    const char* expectedBase;
};

TEST_F(DebugLogTest, FoldersFollowTheDataHome) {
    const std::string home = scratch_.path() + "/home";
    const char* savedHome = std::getenv("HOME");
    const std::string restoreHome = savedHome ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    const DataHomeCase cases[] = {
        {"/srv/data", "/srv/data"},
        {nullptr, "HOME/.local/share"},
        {"", "HOME/.local/share"},
        {"relative/data", "HOME/.local/share"}, // a relative data home is ignored
    };
    for (const auto& c : cases) {
        if (c.xdgDataHome)
            setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::string base = c.expectedBase;
        if (base.starts_with("HOME"))
            base.replace(0, 4, home);
        EXPECT_EQ(corvalin::host::hostDataFolderPath(), base + "/com.orvendel.corvalin");
        EXPECT_EQ(debugLogPath(), base + "/com.orvendel.corvalin/debug.log");
    }
    EXPECT_FALSE(fs::exists(home)) << "working out paths creates nothing";
    setenv("HOME", restoreHome.c_str(), 1);
}

TEST_F(DebugLogTest, RuleSetFolderIsCreatedWithMissingParents) {
    setenv("XDG_DATA_HOME", (scratch_.path() + "/missing/share").c_str(), 1);
    const std::string expected = scratch_.path() + "/missing/share/com.orvendel.corvalin/rules";
    EXPECT_EQ(corvalin::host::ruleSetFolderPath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(corvalin::host::ruleSetFolderPath(), expected) << "an existing folder is fine";
}

TEST_F(DebugLogTest, RuleSetFolderNameTakenByAFileGivesNoPath) {
    fs::create_directories(hostFolder());
    writeFile(hostFolder() + "/rules", "not a folder");
    EXPECT_EQ(corvalin::host::ruleSetFolderPath(), "");
}

TEST_F(DebugLogTest, StartEmptiesTheFileOncePerProcessAndWritesTheHeader) {
    fs::create_directories(hostFolder());
    writeFile(logPath(), "[2026-01-01 00:00:00] left from an earlier run\r\n");
    initDebugLog();
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // The version number alone, as "App version: 1.0.0", not the product name with it.
    EXPECT_EQ(entryText(lines[0]), std::string("App version: ") + corvalin::kVersionNumber);
    EXPECT_NE(std::string(corvalin::kVersionNumber), corvalin::kVersionText);
    EXPECT_EQ(entryText(lines[1]), "Log file initialized");
    EXPECT_EQ(lines[0].substr(0, 21), lines[1].substr(0, 21)) << "one time stamp for both";

    writeDebugLog("kept");
    initDebugLog();
    EXPECT_EQ(entryTexts(), std::vector<std::string>{"kept"});

    corvalin::host::test_hooks::restartDebugLog(); // the next process
    writeDebugLog("second process");
    lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(entryText(lines[0])->starts_with("App version: "));
    EXPECT_EQ(entryTexts(), std::vector<std::string>{"second process"});
}

TEST_F(DebugLogTest, EmptyTextStillStartsTheLog) {
    fs::create_directories(hostFolder());
    writeFile(logPath(), "[log rotated: previous 8388608 bytes discarded]\r\n");
    writeDebugLog("");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(entryText(lines[1]), "Log file initialized");
}

TEST_F(DebugLogTest, LinesAreStrippedTrimmedAndShareOneStamp) {
    writeDebugLog("\x1b[32mINFO\x1b[0m started\n\n   second line \t\r\n");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(entryText(lines[2]), "INFO started");
    EXPECT_EQ(entryText(lines[3]), "second line");
    EXPECT_EQ(lines[2].substr(0, 21), lines[3].substr(0, 21));
}

struct LevelCase {
    const char* text;
    bool writtenWhenQuiet;
};

TEST_F(DebugLogTest, TraceAndDebugTextsNeedTheVerboseSwitch) {
    const LevelCase cases[] = {
        {"TRACE dns lookup", false},
        {"\x1b[90mDEBUG\x1b[0m router ready", false},
        {"DEBUGGING starts with the word", false},
        {" DEBUG after a space", true},
        {"debug in lower case", true},
        {"INFO TRACE later in the line", true},
    };
    for (const bool verbose : {false, true}) {
        corvalin::host::test_hooks::restartDebugLog();
        if (verbose)
            setenv("ORVENDEL_VERBOSE_LOG", "", 1); // set counts, whatever the value
        else
            unsetenv("ORVENDEL_VERBOSE_LOG");
        std::vector<std::string> expected;
        for (const auto& c : cases) {
            writeDebugLog(c.text);
            if (verbose || c.writtenWhenQuiet) {
                expected.push_back(corvalin::host::stripAnsiSequences(c.text));
                if (expected.back().starts_with(' '))
                    expected.back().erase(0, 1);
            }
        }
        EXPECT_EQ(entryTexts(), expected) << "verbose " << verbose;
    }
}

TEST_F(DebugLogTest, VerboseSwitchIsReadOncePerProcess) {
    writeDebugLog("INFO first");
    setenv("ORVENDEL_VERBOSE_LOG", "1", 1);
    writeDebugLog("DEBUG later");
    EXPECT_EQ(entryTexts(), std::vector<std::string>{"INFO first"});
}

TEST(StripAnsiSequences, RemovesControlSequencesAndKeepsTheTextAfterThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[1;31mred\x1b[0m text", "red text"},
        {"cut \x1b[31", "cut "},
        {"\x1b[2Kprogress made", "progress made"},
        {"\x1b[1Aup \x1b[31mred", "up red"},
        {"\x1b[\x01kept after a broken one", "[\x01kept after a broken one"},
        {"ends with \x1b", "ends with \x1b"},
        {"\x1bX stays", "\x1bX stays"},
        {"\x1b[m\x1b[m", ""},
        {"plain", "plain"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(corvalin::host::stripAnsiSequences(input), expected) << input;
    }
}

TEST_F(DebugLogTest, RotatesOnlyAboveEightMebibytes) {
    for (const std::uintmax_t size : {8388608u, 8388609u}) {
        corvalin::host::test_hooks::restartDebugLog();
        initDebugLog();
        fs::resize_file(logPath(), size);
        writeDebugLog("after");
        const std::string content = readLog();
        if (size == 8388608u) {
            EXPECT_EQ(content.size(), size + std::string("[2026-01-01 00:00:00] after\r\n").size());
        } else {
            const auto lines = logLines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], kMarker);
            EXPECT_EQ(entryText(lines[1]), "after");
        }
    }
}

TEST_F(DebugLogTest, BlankTextWritesNothingButMayRotate) {
    initDebugLog();
    const auto headerSize = fs::file_size(logPath());
    writeDebugLog("  \r\n \t\n");
    EXPECT_EQ(fs::file_size(logPath()), headerSize);
    fs::resize_file(logPath(), 8388609);
    writeDebugLog("  \r\n \t\n");
    EXPECT_EQ(readLog(), std::string(kMarker) + "\r\n");
}

TEST_F(DebugLogTest, UnopenableFileDropsTextsUntilItOpensAgain) {
    fs::create_directories(logPath()); // a folder holds the log's name
    writeDebugLog("dropped");
    fs::remove(logPath());
    writeDebugLog("written");
    EXPECT_EQ(entryTexts(), std::vector<std::string>{"written"});
}

// Every line must be an entry of the form the writers used, and none may be missing.
void expectWholeLines(const std::vector<std::string>& lines, int threads, int writes) {
    std::map<std::string, int> seen;
    for (const auto& line : lines) {
        if (line == kMarker)
            continue;
        const auto text = entryText(line);
        ASSERT_TRUE(text) << "broken line: " << line;
        if (text->starts_with("App version: ") || *text == "Log file initialized")
            continue;
        ASSERT_TRUE(text->ends_with(std::string(200, 'x'))) << "cut line: " << line;
        ++seen[*text];
    }
    for (int t = 0; t < threads; ++t) {
        for (int w = 0; w < writes; ++w) {
            const std::string expected =
                "writer " + std::to_string(t) + " text " + std::to_string(w);
            EXPECT_EQ(seen[expected + " first " + std::string(200, 'x')], 1) << expected;
            EXPECT_EQ(seen[expected + " second " + std::string(200, 'x')], 1) << expected;
        }
    }
}

void writeConcurrently(int threads, int writes) {
    std::vector<std::jthread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, writes] {
            for (int w = 0; w < writes; ++w) {
                const std::string text =
                    "writer " + std::to_string(t) + " text " + std::to_string(w);
                writeDebugLog(text + " first " + std::string(200, 'x') + "\n" + text + " second " +
                              std::string(200, 'x'));
            }
        });
    }
}

TEST_F(DebugLogTest, ConcurrentWritersLeaveWholeLines) {
    writeConcurrently(8, 100);
    expectWholeLines(logLines(), 8, 100);
}

TEST_F(DebugLogTest, RotationUnderConcurrentWritersPutsTheMarkerFirst) {
    initDebugLog();
    fs::resize_file(logPath(), 8388609);
    writeConcurrently(8, 50);
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kMarker);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kMarker)), 1);
    expectWholeLines(lines, 8, 50);
}

// Whoever runs the program, the log never writes through a name another user planted.
class DebugLogSafetyTest : public DebugLogTest {
protected:
    void SetUp() override {
        DebugLogTest::SetUp();
        fs::create_directories(hostFolder());
        victim_ = scratch_.path() + "/victim";
        writeFile(victim_, "precious");
    }
    std::string victimContent() const {
        std::ifstream in(victim_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void expectVictimUntouched() {
        initDebugLog();
        writeDebugLog("INFO line");
        EXPECT_EQ(victimContent(), "precious");
    }
    std::string victim_;
};

TEST_F(DebugLogSafetyTest, ANewLogIsTheOwnersAlone) {
    writeDebugLog("INFO line");
    EXPECT_EQ(entryTexts(), std::vector<std::string>{"INFO line"});
    EXPECT_EQ(fs::status(logPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DebugLogSafetyTest, PlantedSymbolicLinkIsNotFollowed) {
    fs::create_symlink(victim_, logPath());
    expectVictimUntouched();
}

TEST_F(DebugLogSafetyTest, PlantedHardLinkIsNotWritten) {
    fs::create_hard_link(victim_, logPath());
    expectVictimUntouched();
}

TEST_F(DebugLogSafetyTest, AFileThatIsNotALogIsNeverEmptied) {
    fs::rename(victim_, logPath());
    victim_ = logPath();
    initDebugLog();
    EXPECT_TRUE(victimContent().starts_with("precious"));
    // Nor when it grows past the rotation size.
    fs::resize_file(logPath(), 8388609);
    writeDebugLog("INFO line");
    EXPECT_TRUE(victimContent().starts_with("precious"));
}

TEST_F(DebugLogSafetyTest, FileOfAnotherUserIsNotWritten) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    fs::rename(victim_, logPath());
    victim_ = logPath();
    ASSERT_EQ(chown(victim_.c_str(), 65534, 65534), 0);
    expectVictimUntouched();
}

} // namespace
