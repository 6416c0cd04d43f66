// The stand-in under concurrent clients: read-only routes share the state lock while others
// write, and the request log takes every request without a lock they all share. Runs under
// the thread sanitizer too, which reports any access the locks leave unguarded.
#include "service_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

using namespace standin_tests;

namespace {

// Read-only handlers get the state and the account as const: writing through them does not
// compile, so a handler marked read-only cannot create a member while reading.
template <typename Context>
concept WritesSessions = requires(Context& context) {
    context.state.sessions().erase("x");
};
template <typename Context>
concept WritesAccount = requires(Context& context) {
    (*context.user)["x"] = 1;
};
static_assert(WritesSessions<standin::RouteContext> && WritesAccount<standin::RouteContext>);
static_assert(!WritesSessions<const standin::ReadContext> &&
              !WritesAccount<const standin::ReadContext>);

TEST(StandinConcurrency, HandlersDeclareWhetherTheyOnlyRead) {
    const standin::RouteHandler reader = [](const standin::ReadContext&) {
        return standin::success(nullptr);
    };
    const standin::RouteHandler writer = [](standin::RouteContext&) {
        return standin::success(nullptr);
    };
    EXPECT_TRUE(reader.readsOnly());
    EXPECT_FALSE(writer.readsOnly());
}

TEST(StandinConcurrency, ReadsRunBesideWritesWithoutLosingOrTearingAny) {
    ServiceDriver driver;
    const std::string token = driver.signUp("busy@example.test");
    constexpr int kWriters = 4;
    constexpr int kReaders = 6;
    constexpr int kRounds = 40;
    constexpr std::int64_t kUsagePerConfig = 64LL * 1024 * 1024;
    const std::int64_t usedBefore =
        driver.call("GET", "/member", nullptr, token).data()["usage"]["month_bytes"];

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                // Each configuration fetch adds to the usage; a lost update shows at the end.
                if (driver.call("POST", "/member", Json::object(), token).code() != 0)
                    ++failures;
                if (driver
                        .call("POST", "/ticket",
                              Json{{"subject", "s" + std::to_string(w)}, {"content", "c"}}, token)
                        .code() != 0)
                    ++failures;
                if (driver.call("POST", "/notices/1/read", Json::object(), token).code() != 0)
                    ++failures;
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            std::int64_t lastSeen = 0;
            for (int round = 0; round < kRounds; ++round) {
                const Answer member = driver.call("GET", "/member", nullptr, token);
                const Answer tickets = driver.call("GET", "/ticket", nullptr, token);
                const Answer batch =
                    driver.call("POST", "/bootstrap",
                                Json{{"sections", {"user", "member", "notices_unread"}}}, token);
                if (member.code() != 0 || tickets.code() != 0 || batch.code() != 0) {
                    ++failures;
                    continue;
                }
                // Usage only grows: a reader never sees a write half made or undone.
                const std::int64_t used = member.data()["usage"]["month_bytes"];
                if (used < lastSeen)
                    ++failures;
                lastSeen = used;
                if (batch.data()["sections"]["member"]["status"] != 200)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(driver.call("GET", "/member", nullptr, token).data()["usage"]["month_bytes"],
              usedBefore + kWriters * kRounds * kUsagePerConfig);
    EXPECT_EQ(driver.call("GET", "/ticket", nullptr, token).data()["tickets"].size(),
              static_cast<std::size_t>(kWriters * kRounds));
}

TEST(StandinConcurrency, SignUpsAndSignInsRaceReadsOfOtherAccounts) {
    ServiceDriver driver;
    const std::string reader = driver.signUp("reader@example.test");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            // New accounts and sessions are added to the maps the readers look sessions up in.
            for (int n = 0; n < 5; ++n) {
                const std::string email =
                    "new" + std::to_string(t) + "-" + std::to_string(n) + "@example.test";
                if (driver.signUp(email).empty())
                    ++failures;
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 40; ++n) {
                if (driver.call("POST", "/user", Json::object(), reader).code() != 0 ||
                    driver.call("GET", "/notices", nullptr, reader).code() != 0)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(StandinConcurrency, TheRequestLogKeepsEveryConcurrentRequestOnceInOrder) {
    standin::Control control;
    standin::Call call;
    call.method = "GET";
    call.headers = {{"authorization", "Bearer secret"}};
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&control, call, t]() mutable {
            call.target = "/v1/t" + std::to_string(t);
            for (int n = 0; n < kEach; ++n)
                control.log(call, 200, n);
        });
    }
    for (auto& thread : threads)
        thread.join();

    const Json log = control.requestsSince(0);
    const Json& requests = log["requests"];
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(log["next"], kThreads * kEach);
    std::set<std::string> targets;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["seq"], i + 1);
        EXPECT_EQ(requests[i]["headers"]["authorization"], "Bearer <hidden>");
        targets.insert(requests[i]["path"].get<std::string>());
    }
    EXPECT_EQ(targets.size(), static_cast<std::size_t>(kThreads));
    // Asking from a later point answers only what came after it.
    EXPECT_EQ(control.requestsSince(kThreads * kEach - 5)["requests"].size(), 5u);
}

TEST(StandinConcurrency, TheRequestLogKeepsTheLatestEntriesAndClears) {
    standin::Control control;
    standin::Call call;
    call.method = "GET";
    call.target = "/v1/member";
    constexpr int kLogged = 12000; // more than the log keeps
    for (int n = 1; n <= kLogged; ++n)
        control.log(call, 200, n);
    Json log = control.requestsSince(0);
    ASSERT_FALSE(log["requests"].empty());
    EXPECT_LT(log["requests"].size(), static_cast<std::size_t>(kLogged));
    EXPECT_EQ(log["requests"].back()["seq"], kLogged);
    EXPECT_EQ(log["requests"].back()["code"], kLogged);
    EXPECT_EQ(log["requests"].front()["seq"].get<int>() + log["requests"].size() - 1,
              static_cast<std::size_t>(kLogged));

    control.clearLog();
    log = control.requestsSince(0);
    EXPECT_TRUE(log["requests"].empty());
    EXPECT_EQ(log["next"], kLogged); // numbering goes on after a clear
    control.log(call, 200, 0);
    log = control.requestsSince(0);
    ASSERT_EQ(log["requests"].size(), 1u);
    EXPECT_EQ(log["requests"][0]["seq"], kLogged + 1);
}

} // namespace
