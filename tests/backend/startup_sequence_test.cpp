// The start-up sequence: the shared run, the staleness rule, the probe that makes the batch
// unnecessary, an endpoint that does not settle, and the trace marks.
#include "captured_log.h"
#include "session_fixture.h"

#include "backend/startup_marks.h"

namespace backend_test {
namespace {

// Drives the session's start-up refresh against a scripted service in virtual time and checks
// which requests leave, which marks are set and whether the gate is released afterwards. A test
// stores a session, adjusts routes or dependencies, calls start() and then refresh(), which runs
// the refresh to its end. Tests that must look at a run in progress start the task themselves,
// delay the batch reply and advance the timers by hand. Marks arrive through a hook set outside
// the fixture, so SetUp installs it and TearDown removes it.
class StartupSequence : public SessionFixture {
protected:
    std::vector<std::string> marks;

    void SetUp() override {
        SessionFixture::SetUp();
        // The request routine's own marks ("first request sent", ...) are not this test's.
        setStartupMarkHook([this](const std::string& label, const std::optional<std::string>&) {
            if (!label.starts_with("first "))
                marks.push_back(label);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be removed before the fixture is destroyed.
        // Clearing it after the base teardown means that marks set during that teardown still land
        // in a live vector.
        SessionFixture::TearDown();
        setStartupMarkHook({});
    }
    void refresh(bool force = false) { runVoid(session->refreshSessionIfStale(force)); }
};

TEST_F(StartupSequence, AStoredSessionNeedsOneBatchAndNoSingleRequest) {
    storeSession();
    start();
    refresh();
    EXPECT_EQ(count("POST /bootstrap"), 1);
    EXPECT_EQ(service.exchanges.size(), 1u) << routeKey(service.exchanges.back().request);
    EXPECT_EQ(session->currentDeviceId, "d-1");
    EXPECT_FALSE(client.startupActive());
    EXPECT_TRUE(session->lastSessionRefresh());
    // The whole vector is compared, so an extra mark, a missing one or a changed order fails the
    // test.
    const std::vector<std::string> expected{"start-up sequence begin", "endpoint settled",
                                            "session refreshed"};
    EXPECT_EQ(marks, expected);
    // The batch was sent with the session's token and the six sections it can use.
    const Json body = Json::parse(*service.exchanges[0].request.body);
    EXPECT_EQ(body["sections"],
              Json::array({"user", "member", "bonus", "notices_unread", "product", "server"}));
}

TEST_F(StartupSequence, ConcurrentCallersShareOneRun) {
    storeSession();
    start();
    routes["POST /bootstrap"] = [this](const HttpRequest& request) {
        FakeReply reply = answer(batchAnswer(request));
        // The delay keeps the first run open, because settle() does not move time. Without it the
        // second call would meet a finished run and prove nothing about sharing.
        reply.delay = 1s;
        return reply;
    };
    auto first = std::make_shared<std::optional<bool>>();
    auto second = std::make_shared<std::optional<bool>>();
    // startTask() stores a result in an optional, which a void task cannot supply, so this wrapper
    // turns completion into a bool.
    auto runner = [](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };
    startTask(runner(session->refreshSessionIfStale()), first);
    settle();
    EXPECT_TRUE(session->isRefreshing());
    // Even a forced call joins the run in progress instead of starting another batch.
    startTask(runner(session->refreshSessionIfStale(true)), second);
    timers.advance(2s);
    settle();
    // This tests that both optionals are filled, that is, that both callers were resumed.
    EXPECT_TRUE(*first && *second);
    EXPECT_EQ(count("POST /bootstrap"), 1);
    EXPECT_FALSE(session->isRefreshing());
}

TEST_F(StartupSequence, ASettledRunIsNotRepeatedWithinThirtySecondsUnlessForced) {
    storeSession();
    start();
    refresh();
    ASSERT_EQ(count("POST /bootstrap"), 1);
    // At 29 s the result still counts as fresh, so only the forced call adds a batch. A further 30
    // s after that forced run is already stale, which makes the limit inclusive and the count 3.
    timers.advance(29s);
    refresh();
    EXPECT_EQ(count("POST /bootstrap"), 1);
    refresh(true);
    EXPECT_EQ(count("POST /bootstrap"), 2);
    timers.advance(30s);
    refresh();
    EXPECT_EQ(count("POST /bootstrap"), 3);
}

TEST_F(StartupSequence, AVerifiedProbeMakesTheLaterBatchUnnecessary) {
    storeSession();
    int probes = 0;
    bool probeAnswer = false;
    SessionDependencies made = dependencies();
    // Replaces discovery with one that calls the probe for a single address. The captured locals
    // stay valid because refresh() finishes the task before the test returns.
    made.discoverWithProbe = [&](EndpointProbe probe) -> QCoro::Task<> {
        ++probes;
        probeAnswer = co_await probe(kBase);
    };
    start(std::move(made));
    refresh();
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(probeAnswer);
    EXPECT_EQ(count("POST /bootstrap"), 1);
    EXPECT_EQ(service.exchanges.size(), 1u);
    const Json body = Json::parse(*service.exchanges[0].request.body);
    // The probe's batch asks for the key section first; the batch in the first test, sent without
    // a probe, does not contain it.
    EXPECT_EQ(body["sections"][0], "ed25519_pub");
}

TEST_F(StartupSequence, AnUnverifiedProbeLeavesTheBatchToTheSettledEndpoint) {
    storeSession();
    // Neither route can confirm the endpoint: the key answer has a null id and the batch is
    // answered with 404. The probe therefore returns false.
    routes["GET /ed25519.pub"] = [](const HttpRequest&) {
        return answer(envelope(Json{{"id", nullptr}}));
    };
    routes["POST /bootstrap"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 404, "Not found"), 404);
    };
    SessionDependencies made = dependencies();
    made.discoverWithProbe = [](EndpointProbe probe) -> QCoro::Task<> {
        const bool verified = co_await probe(kBase);
        EXPECT_FALSE(verified);
    };
    start(std::move(made));
    refresh();
    // The probe's batch (with the key check) and the settled run's batch.
    EXPECT_EQ(count("POST /bootstrap"), 2);
}

TEST_F(StartupSequence, NoSettledEndpointSendsNothingAndStillReleasesTheGate) {
    storeSession();
    SessionDependencies made = dependencies();
    made.endpointSettled = [] { return false; };
    start(std::move(made));
    refresh();
    EXPECT_TRUE(service.exchanges.empty());
    EXPECT_FALSE(session->lastSessionRefresh());
    EXPECT_FALSE(client.startupActive());
    EXPECT_EQ(marks, std::vector<std::string>{"start-up sequence begin"});
    // Without a time stamp the next caller runs again.
    refresh();
    // The second unforced call adds one more begin mark although no time has passed.
    EXPECT_EQ(marks.size(), 2u);
}

TEST_F(StartupSequence, AFailingStepIsLoggedAndTheRunEnds) {
    storeSession();
    SessionDependencies made = dependencies();
    made.discoverWithProbe = [](EndpointProbe) -> QCoro::Task<> {
        throw std::runtime_error("resolver exploded");
        // This unreachable statement makes the lambda a coroutine, so the exception is kept in the
        // task and appears where the task is awaited, not at the call itself.
        co_return;
    };
    start(std::move(made));
    testing_support::CapturedLog captured;
    refresh();
    EXPECT_TRUE(captured.contains("[ApiService] Start-up sequence error: resolver exploded"));
    EXPECT_FALSE(client.startupActive());
    EXPECT_TRUE(service.exchanges.empty());
}

TEST_F(StartupSequence, SectionRequestsWaitForTheBatchAndUseItsAnswers) {
    storeSession();
    start();
    routes["POST /bootstrap"] = [this](const HttpRequest& request) {
        FakeReply reply = answer(batchAnswer(request));
        reply.delay = 3s;
        return reply;
    };
    auto runner = [](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };
    auto done = std::make_shared<std::optional<bool>>();
    startTask(runner(session->refreshSessionIfStale()), done);
    // Lets the run send its batch before the member request is made, so that the request finds the
    // start-up still active.
    settle();
    // A provider's first load while the batch is out waits at the gate, then shares it.
    auto member = std::make_shared<std::optional<ApiResponse<Json>>>();
    SendOptions auth;
    auth.requiresAuth = true;
    startTask(client.sendRequest("/member", "GET", auth), member);
    timers.advance(4s);
    settle();
    ASSERT_TRUE(*member);
    EXPECT_EQ((**member).code, 0);
    EXPECT_EQ((**member).data.value_or(Json())["from"], "GET /member");
    // The member data came out of the batch reply, so no request of its own was sent even after
    // the gate opened.
    EXPECT_EQ(count("GET /member"), 0);
    EXPECT_EQ(service.exchanges.size(), 1u);
}

} // namespace
} // namespace backend_test
