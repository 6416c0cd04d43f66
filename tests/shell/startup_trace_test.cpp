// The start-up trace: one developer-log line per label, with the time and detail of its
// first mark, timed from the trace's start (or from the first mark when never started).
#include "shell/startup_trace.h"

#include "platform/developer_log.h"
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using corvalin::platform::DeveloperLogRecord;
using corvalin::platform::ScopedDeveloperLogSink;
using corvalin::shell::StartupTrace;

namespace {

// Runs a trace on a clock that moves only when a test advances it, so elapsed times are exact. Log
// lines travel from the trace through the developer log to the sink, which collects them for
// comparison.
class StartupTraceTest : public ::testing::Test {
protected:
    // Returns the messages in logging order and checks the logger of each. A wrong logger is
    // reported without cutting the list short.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& record : records_) {
            EXPECT_EQ(record.logger, "StartupTrace");
            out.push_back(record.message);
        }
        return out;
    }

    // Declaration order matters: the trace takes the clock and the sink writes into the records,
    // so both are built before their users and destroyed after them.
    corvalin::platform::ManualTimers clock_;
    std::vector<DeveloperLogRecord> records_;
    ScopedDeveloperLogSink sink_{[this](const DeveloperLogRecord& r) { records_.push_back(r); }};
    StartupTrace trace_{clock_};
};

TEST_F(StartupTraceTest, StartMarksMainAtZeroAndLaterStagesWithTheirElapsedTime) {
    clock_.advance(5s); // time before the start does not count
    trace_.start();
    // 1.999 ms is logged as 1, cut rather than rounded. After 40 ms more the total of 41.999 ms
    // gives 41 in the same way.
    clock_.advance(1999us);
    trace_.mark("storage ready");
    clock_.advance(40ms);
    trace_.mark("first request sent", "GET https://api.example.test/bootstrap");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "+0 ms  main()",
                           "+1 ms  storage ready",
                           "+41 ms  first request sent  (GET https://api.example.test/bootstrap)",
                       }));
    EXPECT_EQ(trace_.stageMillis("storage ready"), 1);
    EXPECT_EQ(trace_.stageDetail("storage ready"), std::nullopt);
}

TEST_F(StartupTraceTest, ALabelIsLoggedOnceWithItsFirstTimeAndDetail) {
    trace_.start();
    clock_.advance(3ms);
    trace_.mark("first response", "HTTP 200");
    clock_.advance(3ms);
    // Comes at 6 ms with another detail, yet the entry keeps 3 ms and "HTTP 200", and no second
    // line is logged.
    trace_.mark("first response", "HTTP 500");
    trace_.mark("first response");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"+0 ms  main()", "+3 ms  first response  (HTTP 200)"}));
    EXPECT_EQ(trace_.stageMillis("first response"), 3);
    EXPECT_EQ(trace_.stageDetail("first response"), "HTTP 200");
}

TEST_F(StartupTraceTest, AMarkBeforeTheStartStartsTheStopwatchAtThatMark) {
    clock_.advance(10s);
    // The clock already reads 10 s, but this mark becomes zero, so the next one shows 7 and not
    // 10007. No "main()" line is written.
    trace_.mark("landing first frame");
    clock_.advance(7ms);
    trace_.mark("dashboard first frame");
    EXPECT_EQ(lines(), (std::vector<std::string>{"+0 ms  landing first frame",
                                                 "+7 ms  dashboard first frame"}));
}

TEST_F(StartupTraceTest, StartEmptiesTheTablesAndRestartsFromZero) {
    trace_.start();
    clock_.advance(20ms);
    trace_.mark("storage ready", "first run");
    clock_.advance(20ms);
    // The second start comes at 40 ms and frees the label to be logged again: the mark 2 ms later
    // reads 2, not 42. Lines already logged stay.
    trace_.start();
    EXPECT_EQ(trace_.stageMillis("storage ready"), std::nullopt);
    EXPECT_EQ(trace_.stageDetail("storage ready"), std::nullopt);
    clock_.advance(2ms);
    trace_.mark("storage ready");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"+0 ms  main()", "+20 ms  storage ready  (first run)",
                                        "+0 ms  main()", "+2 ms  storage ready"}));
}

TEST(StartupTraceProcess, TheProcessTraceIsOneSharedTrace) {
    std::vector<DeveloperLogRecord> records;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& r) { records.push_back(r); });
    // Starting empties the shared trace, so marks left by earlier code in the same process cannot
    // suppress the ones below.
    corvalin::shell::startStartupTrace();
    corvalin::shell::markStartup("storage ready");
    corvalin::shell::markStartup("storage ready");
    ASSERT_EQ(records.size(), 2u);
    // The test does not control this trace's clock, so only the end of each message is compared.
    EXPECT_TRUE(records[0].message.ends_with(" ms  main()"));
    EXPECT_TRUE(records[1].message.ends_with(" ms  storage ready"));
    EXPECT_TRUE(StartupTrace::process().stageMillis("main()").has_value());
}

} // namespace
