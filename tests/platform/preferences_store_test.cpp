#include "hostile_json.h"
#include "platform/atomic_file.h"
#include "platform/preferences_store.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using corvalin::Json;
using corvalin::platform::PreferencesStore;
using corvalin::platform::readWholeFile;
using testing_support::TempDir;

class PreferencesStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = std::filesystem::path(dir.path()) / "sub" / "preferences.json";

    void writeRaw(const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST_F(PreferencesStoreTest, TypedValuesSurviveAReopenAndFileIsPrivate) {
    {
        PreferencesStore store(file);
        EXPECT_FALSE(store.setString("t", "text"));
        EXPECT_FALSE(store.setInt("i", 1700000000000));
        EXPECT_FALSE(store.setBool("b", true));
        EXPECT_FALSE(store.setString("gone", "x"));
        EXPECT_FALSE(store.remove("gone"));
    }
    PreferencesStore reopened(file);
    EXPECT_EQ(reopened.getString("t"), "text");
    EXPECT_EQ(reopened.getInt("i"), 1700000000000);
    EXPECT_EQ(reopened.getBool("b"), true);
    EXPECT_FALSE(reopened.contains("gone"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PreferencesStoreTest, DefensiveReads) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case unreadable[] = {{"NotJson", "{broken"}, {"NotAnObject", "[1,2]"}, {"Empty", ""}};
    for (const auto& c : unreadable) {
        writeRaw(c.content);
        PreferencesStore store(file);
        EXPECT_TRUE(store.keys().empty()) << c.name;
        EXPECT_EQ(readWholeFile(file.string() + ".unreadable"), c.content)
            << c.name << ": the unreadable file is kept aside";
        std::filesystem::remove(file.string() + ".unreadable");
    }
    writeRaw(R"({"s": 5, "i": "7", "b": 1, "f": 1.5, "ok": "yes", "big": 18446744073709551615})");
    PreferencesStore store(file);
    EXPECT_FALSE(store.getString("s"));
    EXPECT_FALSE(store.getInt("i"));
    EXPECT_FALSE(store.getBool("b"));
    EXPECT_FALSE(store.getInt("f"));
    EXPECT_FALSE(store.getInt("big"));
    EXPECT_EQ(store.getString("ok"), "yes");
    // A write keeps every other key, also those of kinds this store does not write itself.
    store.setBool("new", false);
    const Json onDisk = Json::parse(*readWholeFile(file));
    EXPECT_EQ(onDisk.at("f"), 1.5);
    EXPECT_EQ(onDisk.at("s"), 5);
    EXPECT_EQ(onDisk.at("new"), false);
}

TEST_F(PreferencesStoreTest, MissingFileStartsEmpty) {
    PreferencesStore store(file);
    EXPECT_TRUE(store.keys().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The failure is forced by a parent path that is a file, which stops root as well (CI runs
// as root, where a read-only folder would not).
TEST_F(PreferencesStoreTest, FailedWriteIsReportedAndKeepsTheValueInMemory) {
    const auto blocker = std::filesystem::path(dir.path()) / "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    PreferencesStore store(blocker / "preferences.json");
    const auto error = store.setString("k", "v");
    EXPECT_TRUE(error);
    EXPECT_EQ(store.getString("k"), "v");
}

TEST_F(PreferencesStoreTest, HostileFilesAreSetAsideEachUnderItsOwnName) {
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 100'000; ++i)
        deep += "}";
    const std::string cases[] = {
        "{broken",
        deep,                                                  // nests too deeply
        std::string(PreferencesStore::kMaxFileBytes + 1, ' '), // too large
        testing_support::deeplyNestedJson(),                   // copies itself as it grows
    };
    for (const auto& content : cases) {
        writeRaw(content);
        PreferencesStore store(file);
        EXPECT_TRUE(store.keys().empty());
        EXPECT_FALSE(store.setString("k", "v")) << "a later write still works";
    }
    // Every rescued copy is still there, none overwritten by the next.
    EXPECT_EQ(readWholeFile(file.string() + ".unreadable"), cases[0]);
    EXPECT_EQ(readWholeFile(file.string() + ".unreadable.1"), cases[1]);
    EXPECT_EQ(readWholeFile(file.string() + ".unreadable.2")->size(), cases[2].size());
    EXPECT_EQ(readWholeFile(file.string() + ".unreadable.3"), cases[3]);
}

TEST_F(PreferencesStoreTest, AFifoOrFolderInPlaceIsReportedWithoutBlocking) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    PreferencesStore fromFifo(file);
    EXPECT_TRUE(fromFifo.keys().empty());
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    PreferencesStore fromFolder(file);
    EXPECT_TRUE(fromFolder.keys().empty());
    EXPECT_TRUE(fromFolder.setString("k", "v")) << "a folder is not replaced";
}

// An indented form grows with the square of the depth; the file is written compactly.
TEST_F(PreferencesStoreTest, WritesStayCompactWhateverTheDepth) {
    Json nested = 1;
    for (int i = 0; i < PreferencesStore::kMaxDepth - 2; ++i)
        nested = Json{{"a", nested}};
    writeRaw(Json{{"deep", nested}}.dump());
    PreferencesStore store(file);
    ASSERT_TRUE(store.contains("deep"));
    store.setInt("n", 1);
    EXPECT_EQ(readWholeFile(file), Json({{"deep", nested}, {"n", 1}}).dump());
}

TEST_F(PreferencesStoreTest, ABatchWritesOnceAndKeepsEveryKey) {
    writeRaw(R"({"kept": "yes"})");
    PreferencesStore store(file);
    {
        PreferencesStore::Batch batch(store);
        store.setString("a", "1");
        {
            PreferencesStore::Batch inner(store);
            store.setInt("b", 2);
        }
        store.remove("kept");
        store.setBool("c", true);
        EXPECT_EQ(store.writeCount(), 0);
    }
    EXPECT_EQ(store.writeCount(), 1);
    PreferencesStore reopened(file);
    EXPECT_EQ(reopened.keys(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PreferencesStoreTest, CoalescedBurstsWriteOnceAfterTheDelayOrAtTheEnd) {
    corvalin::platform::ManualTimers timers;
    {
        PreferencesStore store(file);
        store.setCoalescingDelay(timers, std::chrono::milliseconds(200));
        for (int i = 0; i < 18; ++i)
            store.setInt("k" + std::to_string(i), i);
        EXPECT_EQ(store.writeCount(), 0);
        timers.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(store.writeCount(), 1);
        store.setInt("late", 1); // pending when the store goes: written then
    }
    PreferencesStore reopened(file);
    EXPECT_EQ(reopened.getInt("k17"), 17);
    EXPECT_EQ(reopened.getInt("late"), 1);
}

// Without $HOME (a service or cron start) the folder is still the user's own, as the host
// finds it, and never a shared one.
TEST(AppDataFolder, WithoutHomeComesFromThePasswordDatabase) {
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/')
        GTEST_SKIP() << "this user has no home in the password database";
    const std::string expected = std::string(user->pw_dir) + "/.local/share/com.orvendel.corvalin";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    const auto folder = corvalin::platform::appDataFolder();
    if (!savedHome.empty())
        ::setenv("HOME", savedHome.c_str(), 1);
    if (!savedData.empty())
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    EXPECT_EQ(folder, expected);
}

// An elevated run (root) writes into the user's own folder: what it writes stays the user's,
// so the user's next ordinary run can still read it.
TEST_F(PreferencesStoreTest, RootWritingInAUsersFolderLeavesTheFileToThatUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as another user would see it";
    constexpr uid_t kUser = 54321;
    constexpr gid_t kGroup = 54322;
    const auto home = std::filesystem::path(dir.path()) / "home";
    std::filesystem::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kUser, kGroup), 0);
    const auto nested = home / ".local" / "share" / "app" / "preferences.json";
    PreferencesStore store(nested);
    ASSERT_FALSE(store.setString("k", "v"));
    for (const auto& path : {nested, nested.parent_path(), home / ".local"}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, kUser) << path;
        EXPECT_EQ(info.st_gid, kGroup) << path;
    }
    struct stat info {};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A writer killed at random moments leaves the old or the new file, never a broken one.
TEST_F(PreferencesStoreTest, KillDuringWritesLeavesAWholeFile) {
    {
        PreferencesStore seed(file);
        seed.setInt("generation", 0);
    }
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PreferencesStore store(file);
            const std::string filler(64 * 1024, static_cast<char>('a' + round % 26));
            for (std::int64_t generation = 1;; ++generation) {
                store.setString("filler", filler + std::to_string(generation));
                store.setInt("generation", generation);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + (round * 7) % 20));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto text = readWholeFile(file);
        ASSERT_TRUE(text) << "round " << round;
        const Json parsed = Json::parse(*text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": broken file";
        ASSERT_TRUE(parsed.is_object());
        EXPECT_TRUE(parsed.at("generation").is_number_integer());
        PreferencesStore reopened(file);
        EXPECT_TRUE(reopened.getInt("generation")) << "round " << round;
    }
}

} // namespace
