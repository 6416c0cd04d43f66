/*
 * Checks when requests of one client may share a single exchange with the fake service and when
 * each must send its own. Time is virtual: advancing the timers brings on delayed answers, expiry
 * and deadlines, and settle lets what follows from them run before the checks. The number of
 * recorded exchanges is the main evidence, because a shared answer adds none. Where a test enters
 * start-up without examining the gate, it releases the gate at once, since requests with a key
 * would otherwise be held.
 */
#include "api_client_fixture.h"

#include <gmock/gmock.h>

namespace backend_test {
namespace {

class ResponseSharing : public ApiClientFixture {
protected:
    void SetUp() override {
        ApiClientFixture::SetUp();
        client.setToken("A");
        // The body is read from nextBody when a request arrives, so a test can change the answer
        // between requests. The delay of 1 s leaves a window in which a second request finds the
        // first one still unanswered.
        service.handler = [this](const HttpRequest&) {
            FakeReply reply = json(nextBody);
            reply.delay = 1s;
            return reply;
        };
    }
    // Code 0 by default, because an answer with another code is passed on but not kept for later
    // requests.
    std::string nextBody = R"({"code":0,"data":{"n":1}})";
};

// A key depends on method, path and body together. The method is upper-cased and an empty object
// counts as no body, while a filled body or a query string leaves the request without a key. POST
// /member has none even without a body, although GET /member has one.
TEST_F(ResponseSharing, SectionKeys) {
    struct Case {
        std::string method, path;
        std::optional<Json> body;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {"get", "/member", std::nullopt, "GET /member"},
        {"POST", "/public/product", Json::object(), "POST /public/product"},
        {"POST", "/user", Json{{"a", 1}}, std::nullopt},
        {"GET", "/member?x=1", std::nullopt, std::nullopt},
        {"POST", "/member", std::nullopt, std::nullopt},
        {"GET", "/ed25519.pub", std::nullopt, "GET /ed25519.pub"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client.cacheKeyFor(c.method, c.path, c.body), c.key) << c.method << c.path;
    }
}

TEST_F(ResponseSharing, ConcurrentRequestsDuringStartupMakeOneExchange) {
    client.beginStartup();
    client.releaseStartupGate();
    auto first = start("/bonus");
    auto second = start("/bonus");
    timers.advance(1s);
    settle();
    // The results stay empty until an answer arrives, so this must stop the test before the double
    // dereference below.
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ(service.exchanges.size(), 1u);
    EXPECT_EQ((*second)->data, (Json{{"n", 1}}));
    // A later request within 30 s reads the same answer.
    send("/bonus");
    EXPECT_EQ(service.exchanges.size(), 1u);
}

// The third request comes 31 s after the entry was made but just 30 s after its answer, so the age
// has to count from creation.
TEST_F(ResponseSharing, EntryLivesThirtySecondsFromItsCreation) {
    client.beginStartup();
    client.releaseStartupGate();
    send("/public/server"); // made at t=0, answered at t=1
    timers.advance(28s);
    send("/public/server"); // t=29: reused
    EXPECT_EQ(service.exchanges.size(), 1u);
    timers.advance(2s);
    send("/public/server"); // t=31: stale, sends again
    EXPECT_EQ(service.exchanges.size(), 2u);
}

// Age also ends an entry that never got its answer: at 31 s a new request does not join it. The
// two exchanges are the stuck one and the fresh one, so a repeat of the stuck request would show
// up as a third.
TEST_F(ResponseSharing, StaleUnansweredEntryIsDroppedAndTheRequestSendsItsOwn) {
    client.beginStartup();
    client.releaseStartupGate();
    service.handler = [](const HttpRequest&) { return hang(); };
    auto stuck = start("/public/server");
    timers.advance(31s);
    service.handler = [](const HttpRequest&) { return json(R"({"code":0})"); };
    auto fresh = start("/public/server");
    ASSERT_TRUE(*fresh);
    EXPECT_EQ((*fresh)->code, 0);
    EXPECT_EQ(service.exchanges.size(), 2u);
}

// A new token raises the generation by one and drops the /member entry, while the public one
// survives: 2 exchanges before the change and 1 after it.
TEST_F(ResponseSharing, TokenBoundEntriesFollowTheSession) {
    client.beginStartup();
    client.releaseStartupGate();
    send("/member");
    send("/public/server");
    const auto generation = client.generation();
    client.setToken("B");
    EXPECT_EQ(client.generation(), generation + 1);
    send("/member");
    send("/public/server");
    EXPECT_EQ(service.exchanges.size(), 3u) << "only /member is asked again";
}

// Both callers get code 7 from the same exchange, but the entry does not outlive it, so the next
// request sends again.
TEST_F(ResponseSharing, NonZeroCodeReachesWaitersButIsNotKept) {
    client.beginStartup();
    client.releaseStartupGate();
    nextBody = R"({"code":7,"message":"busy"})";
    auto first = start("/bonus");
    auto second = start("/bonus");
    timers.advance(1s);
    settle();
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ((*second)->code, 7);
    EXPECT_EQ(service.exchanges.size(), 1u);
    nextBody = R"({"code":0})";
    send("/bonus");
    EXPECT_EQ(service.exchanges.size(), 2u);
}

TEST_F(ResponseSharing, OutsideStartupOrdinaryRequestsMakeNoEntries) {
    send("/bonus");
    send("/bonus");
    EXPECT_EQ(service.exchanges.size(), 2u);
    EXPECT_EQ(client.sharedEntryCount(), 0u);
    SendOptions prefetch;
    prefetch.prefetch = true;
    // The prefetch is the third exchange and leaves an entry even though start-up mode is off. The
    // ordinary request after it reads that entry, so the count stays at 3.
    send("/bonus", "GET", prefetch);
    EXPECT_EQ(client.sharedEntryCount(), 1u);
    send("/bonus");
    EXPECT_EQ(service.exchanges.size(), 3u) << "a prefetched entry is used outside start-up";
}

TEST_F(ResponseSharing, GateHoldsKeyedRequestsUntilReleased) {
    client.beginStartup();
    auto waiting = start("/member");
    auto unkeyed = start("/wallet");
    timers.advance(10s);
    settle();
    EXPECT_EQ(service.exchanges.size(), 1u) << "only the request without a key went out";
    client.releaseStartupGate();
    settle();
    EXPECT_EQ(service.exchanges.size(), 2u);
}

// The deadline runs from beginStartup and not from the moment a request begins to wait. The
// request starts at 20 s, is still held at 59 s and goes out at 60 s, after waiting 40 s.
TEST_F(ResponseSharing, GateOpensAtItsDeadline) {
    client.beginStartup();
    timers.advance(20s);
    auto waiting = start("/member");
    timers.advance(39s);
    settle();
    EXPECT_TRUE(service.exchanges.empty());
    timers.advance(1s); // 60 s after beginStartup
    settle();
    EXPECT_EQ(service.exchanges.size(), 1u);
}

// Ending start-up also lifts a gate that was never released: the request is out as soon as it is
// started, with no timer advanced.
TEST_F(ResponseSharing, NoWaitAfterEndStartup) {
    client.beginStartup();
    client.endStartup();
    auto request = start("/member");
    EXPECT_EQ(service.exchanges.size(), 1u);
}

// A write makes earlier answers doubtful, so it clears the entries, raises the generation and
// leaves start-up mode. The two reads after it then share nothing: 1 read, 1 write and 2 reads
// make 4 exchanges.
TEST_F(ResponseSharing, WriteDuringStartupEndsStartupMode) {
    client.beginStartup();
    client.releaseStartupGate();
    send("/member");
    const auto generation = client.generation();
    send("/member", "POST"); // the configuration request is a write
    EXPECT_FALSE(client.startupActive());
    EXPECT_EQ(client.generation(), generation + 1);
    EXPECT_EQ(client.sharedEntryCount(), 0u);
    send("/member");
    send("/member");
    EXPECT_EQ(service.exchanges.size(), 4u);
}

TEST_F(ResponseSharing, QuickRequestThatFailedAtThisEndpointGetsNoRetry) {
    client.beginStartup();
    client.releaseStartupGate();
    service.handler = [](const HttpRequest&) { return hang(); };
    SendOptions quick;
    quick.quick = true;
    send("/member", "GET", quick);
    EXPECT_EQ(service.exchanges.size(), 2u);
    // The failure is stored with the base URL it happened at. The same URL therefore gets a single
    // attempt next time (2 + 1 = 3), and a different one gets an attempt and a retry (3 + 2 = 5).
    EXPECT_EQ(client.failedKeys().at("GET /member"), "https://api.test/v1");
    send("/member", "GET", quick);
    EXPECT_EQ(service.exchanges.size(), 3u) << "tried once";
    endpoints->setBaseUrl("https://api.other/v1");
    send("/member", "GET", quick);
    EXPECT_EQ(service.exchanges.size(), 5u) << "another endpoint: one retry again";
}

TEST_F(ResponseSharing, WaitForAStuckEntryEndsAfter34Seconds) {
    client.beginStartup();
    client.releaseStartupGate();
    service.handler = [](const HttpRequest&) { return hang(); };
    SendOptions slow;
    // The owner must outlast the waiter. With a shorter timeout its failure would release the
    // waiter early, and the limit of 34 s would not be what ends the wait.
    slow.timeout = 100s;
    slow.maxRetries = 0;
    auto owner = start("/member", "GET", slow);
    // Swapped after the owner's exchange has begun, so the owner keeps hanging while the waiter's
    // own request will be answered at once.
    service.handler = [](const HttpRequest&) { return json(R"({"code":0})"); };
    SendOptions quick;
    quick.quick = true;
    auto waiter = start("/member", "GET", quick);
    timers.advance(33s);
    settle();
    EXPECT_EQ(service.exchanges.size(), 1u);
    timers.advance(1s);
    settle();
    ASSERT_TRUE(*waiter);
    EXPECT_EQ((*waiter)->code, 0);
    EXPECT_EQ(service.exchanges.size(), 2u);
}

// A waiter does not inherit the owner's failure. The unreadable body gives the owner code 500, and
// the waiter then sends its own request and gets code 0, which makes the second exchange.
TEST_F(ResponseSharing, FailedEntryReleasesWaitersAtOnce) {
    client.beginStartup();
    client.releaseStartupGate();
    service.handler = [](const HttpRequest&) {
        FakeReply reply = json("not json");
        reply.delay = 1s;
        return reply;
    };
    auto owner = start("/bonus");
    service.handler = [](const HttpRequest&) { return json(R"({"code":0})"); };
    auto waiter = start("/bonus");
    timers.advance(1s);
    settle();
    ASSERT_TRUE(*owner && *waiter);
    EXPECT_EQ((*owner)->code, 500);
    EXPECT_EQ((*waiter)->code, 0);
    EXPECT_EQ(service.exchanges.size(), 2u);
}

} // namespace
} // namespace backend_test
