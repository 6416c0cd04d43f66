// The service log against a real file: what is appended, a partial line, a character split
// across reads, the host emptying and rotating the file, the 7000-line bound, the export's
// exact text, and the controller reading once a second and clearing the file.
#include "connection/bridge/service_log.h"

#include "captured_log.h"
#include "test_helpers.h"
#include "tunnel_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <QThreadPool>

using namespace testing_support;
using namespace std::chrono_literals;
using corvalin::connection::completeUtf8Prefix;
using corvalin::connection::ServiceLogLines;
using corvalin::connection::ServiceLogTail;

namespace {

class LogFile {
public:
    LogFile() : path_(std::filesystem::path(dir_.path()) / "debug.log") {}
    const std::filesystem::path& path() const { return path_; }
    void append(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out << bytes;
    }
    void replace(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    TempDir dir_;
    std::filesystem::path path_;
};

// Reads what was appended and feeds it to the lines, as the controller's tick does.
bool tick(ServiceLogTail& tail, ServiceLogLines& lines) {
    auto read = tail.readAppended();
    if (!read)
        return false;
    if (read->restarted)
        lines.clear();
    return !read->text.empty() && lines.append(read->text);
}

TEST(ServiceLogLines, SplitsKeepsThePendingLineAndDropsBlankLines) {
    ServiceLogLines lines;
    EXPECT_TRUE(lines.append("a\nb"));
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"a"});
    EXPECT_EQ(lines.pendingLine(), "b");
    EXPECT_TRUE(lines.append("c\n"));
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_FALSE(lines.append("\n   \n\t\n"));
    EXPECT_TRUE(lines.append("x\r\n"));
    EXPECT_EQ(lines.lines().back(), "x\r");
}

TEST(ServiceLogLines, KeepsTheNewest7000) {
    ServiceLogLines lines;
    std::string text;
    for (int i = 0; i < 7000; ++i)
        text += "line " + std::to_string(i) + "\n";
    lines.append(text);
    ASSERT_EQ(lines.size(), 7000u);
    lines.append("one more\n");
    EXPECT_EQ(lines.size(), 7000u);
    EXPECT_EQ(lines.lines().front(), "line 1");
    EXPECT_EQ(lines.lines().back(), "one more");
}

TEST(ServiceLogLines, ExportHasTheExactHeaderAndTheNewestThousand) {
    setenv("TZ", "UTC", 1);
    tzset();
    const auto at = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + 5h + 6min + 7s + 890ms;
    struct Case {
        int held;
        std::string header;
        std::string firstShown;
    };
    const std::vector<Case> cases = {
        {0, "=== Service Logs ===\nExported at: 2026-03-04T05:06:07.890\nTotal entries: 0\n\n", ""},
        {1000,
         "=== Service Logs ===\nExported at: 2026-03-04T05:06:07.890\nTotal entries: 1000\n\n",
         "l0"},
        {1500,
         "=== Service Logs ===\nExported at: 2026-03-04T05:06:07.890\nTotal entries: 1500\n"
         "(showing last 1000 of 1500 entries)\n\n",
         "l500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        ServiceLogLines lines;
        std::string body;
        for (int i = 0; i < c.held; ++i)
            lines.append("l" + std::to_string(i) + "\n");
        for (int i = std::max(0, c.held - 1000); i < c.held; ++i)
            body += "l" + std::to_string(i) + "\n";
        EXPECT_EQ(lines.exportText(at), c.header + body);
    }
    // Microseconds appear only when they are not zero.
    ServiceLogLines empty;
    EXPECT_NE(empty.exportText(at + 5us).find("Exported at: 2026-03-04T05:06:07.890005\n"),
              std::string::npos);
}

TEST(ServiceLogTail, ReadsOnlyWhatWasAppendedAndFollowsTruncationAndRotation) {
    LogFile file;
    ServiceLogTail tail(file.path());
    ServiceLogLines lines;
    EXPECT_FALSE(tick(tail, lines)); // no file yet
    file.append("first\nsecond\npart");
    EXPECT_TRUE(tick(tail, lines));
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(tick(tail, lines)); // nothing new
    file.append("ial\n");
    EXPECT_TRUE(tick(tail, lines));
    EXPECT_EQ(lines.lines().back(), "partial");

    // The host empties the file: the held lines go without a notice.
    file.replace("");
    EXPECT_FALSE(tick(tail, lines));
    EXPECT_EQ(lines.size(), 0u);
    // Rotation: a new, shorter file is read from its start.
    file.append("a much longer line than before\n");
    tick(tail, lines);
    file.replace("new\n");
    EXPECT_TRUE(tick(tail, lines));
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"new"});
}

TEST(ServiceLogTail, ACharacterSplitAcrossReadsIsDecodedWhole) {
    LogFile file;
    ServiceLogTail tail(file.path());
    ServiceLogLines lines;
    const std::string euro = "\xE2\x82\xAC";      // U+20AC, three bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, four bytes
    file.append("price " + euro.substr(0, 1));
    tick(tail, lines);
    file.append(euro.substr(1, 1));
    tick(tail, lines);
    file.append(euro.substr(2) + " " + emoji.substr(0, 3));
    tick(tail, lines);
    file.append(emoji.substr(3) + "\n");
    EXPECT_TRUE(tick(tail, lines));
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"price " + euro + " " + emoji});
    // Malformed bytes still become replacement characters.
    file.append("bad \xFF byte\n");
    tick(tail, lines);
    EXPECT_EQ(lines.lines().back(), "bad \xEF\xBF\xBD byte");
}

TEST(ServiceLogTail, CompletePrefixHoldsBackOnlyAnUnfinishedSequence) {
    EXPECT_EQ(completeUtf8Prefix("abc"), 3u);
    EXPECT_EQ(completeUtf8Prefix("a\xE2\x82"), 1u);
    EXPECT_EQ(completeUtf8Prefix("a\xE2\x82\xAC"), 4u);
    EXPECT_EQ(completeUtf8Prefix("a\xF0"), 1u);
    EXPECT_EQ(completeUtf8Prefix("a\x82"), 2u); // a stray continuation byte is complete
    EXPECT_EQ(completeUtf8Prefix("a\xFF"), 2u);
}

TEST(ServiceLogController, ReadsOnceASecondAndClearsTheFile) {
    LogFile file;
    TunnelFixture f;
    f.host.answer("getLogFilePath", file.path().string());
    corvalin::connection::KwtProvider& provider = f.makeProvider();
    int changes = 0;
    QObject::connect(&provider, &corvalin::connection::KwtProvider::changed, [&] { ++changes; });

    file.append("one\n");
    f.advance(999ms, 999ms);
    EXPECT_TRUE(provider.logLines().empty());
    f.advance(1ms, 1ms);
    EXPECT_EQ(provider.logLines(), std::vector<std::string>{"one"});
    EXPECT_EQ(changes, 1);
    f.advance(3s); // nothing appended: no notice
    EXPECT_EQ(changes, 1);

    runVoidTask(provider.clearServiceLogs());
    EXPECT_TRUE(provider.logLines().empty());
    EXPECT_EQ(std::filesystem::file_size(file.path()), 0u);
    file.append("two\n");
    f.advance(1s);
    EXPECT_EQ(provider.logLines(), std::vector<std::string>{"two"});
}

// Holds the worker pool's only thread until released, so work handed to the pool waits.
class HeldWorkerPool {
public:
    HeldWorkerPool() : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([released = released_] { released.wait(); });
    }
    ~HeldWorkerPool() {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(threads_);
    }
    void release() { gate_.set_value_once(); }

private:
    struct Gate {
        std::promise<void> promise;
        std::once_flag once;
        void set_value_once() {
            std::call_once(once, [this] { promise.set_value(); });
        }
    };
    int threads_;
    Gate gate_;
    std::shared_future<void> released_ = gate_.promise.get_future().share();
};

// The host writes a run's first lines as soon as it starts: a clear still emptying the file
// must end before the start is sent, or it would cut those lines away with the old ones.
TEST(ServiceLogController, AStartWaitsForTheClearUnderWay) {
    LogFile file;
    file.append("old line\n");
    TunnelFixture f;
    f.host.answer("getLogFilePath", file.path().string());
    f.host.answer("checkKwtPermission", true);
    std::optional<std::uintmax_t> sizeAtStart;
    f.host.respond("startKwt", [&](const engine::MethodCall&, engine::MethodReply reply) {
        sizeAtStart = std::filesystem::file_size(file.path());
        file.append("run line\n");
        f.host.sendStatus("STARTED");
        reply.success(true);
    });
    corvalin::connection::KwtProvider& provider = f.makeProvider();
    f.advance(1s);
    ASSERT_EQ(provider.logLines().size(), 1u);

    HeldWorkerPool pool; // the file cut waits until released
    auto clear = startFlow(provider.clearServiceLogs());
    auto start = startFlow(provider.toggleService(nullptr, "Y29uZmln"));
    drainEvents(100ms);
    EXPECT_EQ(f.callsOf("startKwt"), 0);
    EXPECT_FALSE(start->done);

    pool.release();
    ASSERT_TRUE(waitFor([&] { return clear->done && start->done; }));
    ASSERT_TRUE(sizeAtStart.has_value());
    EXPECT_EQ(*sizeAtStart, 0u);
    f.advance(1s);
    EXPECT_EQ(provider.logLines(), std::vector<std::string>{"run line"});
}

TEST(ServiceLogController, WithoutAPathTheLogStaysEmpty) {
    TunnelFixture f;
    CapturedLog log;
    corvalin::connection::KwtProvider& provider = f.makeProvider();
    f.advance(3s);
    EXPECT_TRUE(provider.logLines().empty());
    EXPECT_EQ(f.callsOf("getLogFilePath"), 1);
    EXPECT_TRUE(log.contains("[KwtProvider] Error: No log path returned from native"));
}

} // namespace
