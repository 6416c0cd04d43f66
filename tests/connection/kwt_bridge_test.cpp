// The native tunnel bridge against a scripted host on the real messenger: every operation's
// answer and default, the decoded start argument, the status stream and its resubscription.
#include "connection/kwt_bridge.h"

#include "fake_tunnel_host.h"
#include "platform/base64.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <engine/messenger.h>

#include <string>
#include <vector>

using namespace testing_support;
using corvalin::connection::KwtBridge;
using corvalin::connection::RuleSetDirCache;
using corvalin::platform::encodeBase64;
using engine::Map;
using engine::Value;

namespace {

class BridgeTest : public ::testing::Test {
protected:
    engine::MessengerPair pair_;
    FakeTunnelHost host_{pair_.platformEnd()};
    KwtBridge bridge_{pair_.appEnd(),
                      corvalin::connection::KwtBridgeTimings{std::chrono::milliseconds(1)}};

    // Status texts as a listener of the stream sees them.
    struct Seen {
        std::vector<std::string> texts;
        bool ended = false;
    };
    KwtBridge::StatusSubscription listen(Seen& seen, QObject* context) {
        return bridge_.statusStream().listen(
            context, {[&seen](const std::string& s) { seen.texts.push_back(s); },
                      [&seen] { seen.ended = true; }});
    }
    // A full round trip to the host and back: everything sent before it has been handled.
    void roundTrip() { runTask(bridge_.getKwtStatus()); }
};

// ---- Every operation's answers and defaults --------------------------------------------------

enum class Reply { Answer, Null, Error, NotImplemented, WrongKind };

struct Operation {
    const char* name;
    const char* method;
    Value answer;         // what the host answers on success
    std::string answered; // the operation's result for that answer
    std::string fallback; // its result for every other reply
    Value wrongKind;      // an answer of a kind the operation does not take
    std::function<QCoro::Task<std::string>(KwtBridge&)> run;
};

QCoro::Task<std::string> boolText(QCoro::Task<bool> task) {
    const bool value = co_await std::move(task);
    co_return value ? "true" : "false";
}
QCoro::Task<std::string> optionalText(QCoro::Task<std::optional<std::string>> task) {
    const std::optional<std::string> value = co_await std::move(task);
    co_return value ? "text " + *value : "none";
}
QCoro::Task<std::string> statusText(QCoro::Task<std::string> task) {
    const std::string value = co_await std::move(task);
    co_return "text " + value;
}

const std::string kConfigJson = R"({"outbounds":[{"tag":"Proxy","type":"selector"}]})";

std::vector<Operation> operations() {
    return {
        {"checkKwtPermission", "checkKwtPermission", true, "true", "false", "true",
         [](KwtBridge& b) { return boolText(b.checkKwtPermission()); }},
        {"requestKwtPermission", "requestKwtPermission", true, "true", "false", "true",
         [](KwtBridge& b) { return boolText(b.requestKwtPermission()); }},
        // Only an answer of false says the system does not prompt; null and failures: true.
        {"isUACEnabled", "isUACEnabled", false, "false", "true", "false",
         [](KwtBridge& b) { return boolText(b.isUACEnabled()); }},
        {"startKwt", "startKwt", true, "true", "false", 1,
         [](KwtBridge& b) { return boolText(b.startKwt(encodeBase64(kConfigJson))); }},
        {"stopKwt", "stopKwt", true, "true", "false", "true",
         [](KwtBridge& b) { return boolText(b.stopKwt()); }},
        {"getKwtStatus", "getKwtStatus", "STARTED", "text STARTED", "text STOPPED", 5,
         [](KwtBridge& b) { return statusText(b.getKwtStatus()); }},
        {"selectOutbound", "selectOutbound", true, "true", "false", "true",
         [](KwtBridge& b) { return boolText(b.selectOutbound("Proxy")); }},
        {"getLogFilePath", "getLogFilePath", "debug.log", "text debug.log", "none", true,
         [](KwtBridge& b) { return optionalText(b.getLogFilePath()); }},
        {"getRuleSetDir", "getRuleSetDir", "/home/u/.local/share/com.orvendel.corvalin/rules",
         "text /home/u/.local/share/com.orvendel.corvalin/rules", "none", Value(Map{}),
         [](KwtBridge& b) { return optionalText(b.getRuleSetDir()); }},
    };
}

const char* replyName(Reply reply) {
    switch (reply) {
    case Reply::Answer:
        return "Answer";
    case Reply::Null:
        return "Null";
    case Reply::Error:
        return "Error";
    case Reply::NotImplemented:
        return "NotImplemented";
    case Reply::WrongKind:
        return "WrongKind";
    }
    return "";
}

class OperationTable : public BridgeTest,
                       public ::testing::WithParamInterface<std::tuple<std::size_t, Reply>> {};

TEST_P(OperationTable, GivesTheAnswerOrTheFixedDefault) {
    const Operation op = operations()[std::get<0>(GetParam())];
    const Reply reply = std::get<1>(GetParam());
    switch (reply) {
    case Reply::Answer:
        host_.answer(op.method, op.answer);
        break;
    case Reply::Null:
        host_.answer(op.method, Value());
        break;
    case Reply::Error:
        host_.answerError(op.method, "START_FAILED", "Failed to start service");
        break;
    case Reply::NotImplemented:
        break; // the host has no handler for it
    case Reply::WrongKind:
        host_.answer(op.method, op.wrongKind);
        break;
    }
    EXPECT_EQ(runTask(op.run(bridge_)), reply == Reply::Answer ? op.answered : op.fallback);
    EXPECT_EQ(host_.methodNames(), std::vector<std::string>{op.method});
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OperationTable,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 8),
                                            ::testing::Values(Reply::Answer, Reply::Null,
                                                              Reply::Error, Reply::NotImplemented,
                                                              Reply::WrongKind)),
                         [](const auto& info) {
                             return std::string(operations()[std::get<0>(info.param)].name) + "_" +
                                    replyName(std::get<1>(info.param));
                         });

// ---- Arguments sent -----------------------------------------------------------------------

TEST_F(BridgeTest, StartSendsTheDecodedJsonTextAsConfig) {
    const std::string json = R"({"log":{"level":"info"},"note":"Zürich 東京"})";
    host_.answer("startKwt", true);
    EXPECT_EQ(runTask(bridge_.startKwt(encodeBase64(json))), true);
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].argument, Value(Map{{"config", json}}));
}

TEST_F(BridgeTest, StartAcceptsTheUrlSafeAlphabet) {
    // "?>?" encodes with both characters that differ between the alphabets.
    const std::string json = R"(["?>?"])";
    std::string urlSafe = encodeBase64(json);
    ASSERT_NE(urlSafe.find_first_of("+/"), std::string::npos);
    for (char& c : urlSafe)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    host_.answer("startKwt", true);
    EXPECT_EQ(runTask(bridge_.startKwt(urlSafe)), true);
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].argument, Value(Map{{"config", json}}));
}

TEST_F(BridgeTest, StartWithATextThatDoesNotDecodeSendsNothing) {
    host_.answer("startKwt", true);
    const std::string good = encodeBase64(kConfigJson);
    for (const std::string& bad : {
             std::string("not base64!"), good.substr(0, good.size() - 1), // padding cut off
             good.substr(0, 8) + "\n" + good.substr(8),                   // a line break inside
             " " + good,
             encodeBase64(std::string_view("{\"a\":\"caf\xe9\"}")), // Latin-1, not UTF-8
             encodeBase64(std::string_view("\xed\xa0\x80")),        // a surrogate
         }) {
        EXPECT_EQ(runTask(bridge_.startKwt(bad)), false) << bad;
    }
    roundTrip();
    EXPECT_EQ(host_.methodNames(), std::vector<std::string>{"getKwtStatus"});
}

TEST_F(BridgeTest, StartAgainstARunningTunnelIsFalse) {
    host_.answerError("startKwt", "ALREADY_RUNNING", "Service is already running");
    EXPECT_EQ(runTask(bridge_.startKwt(encodeBase64(kConfigJson))), false);
}

TEST_F(BridgeTest, SelectOutboundNamesTheSplitGroupAndTheTag) {
    EXPECT_EQ(runTask(bridge_.selectOutbound("Proxy")), false); // the host has no handler
    host_.answer("selectOutbound", true);
    EXPECT_EQ(runTask(bridge_.selectOutbound("direct-out")), true);
    ASSERT_EQ(host_.calls.size(), 2u);
    EXPECT_EQ(host_.calls[0].argument,
              Value(Map{{"groupTag", "DomesticSplit"}, {"outboundTag", "Proxy"}}));
    EXPECT_EQ(host_.calls[1].argument,
              Value(Map{{"groupTag", "DomesticSplit"}, {"outboundTag", "direct-out"}}));
}

TEST_F(BridgeTest, QuestionsWithoutArgumentSendNull) {
    host_.answer("checkKwtPermission", true);
    runTask(bridge_.checkKwtPermission());
    runTask(bridge_.getLogFilePath());
    ASSERT_EQ(host_.calls.size(), 2u);
    EXPECT_TRUE(host_.calls[0].argument.isNull());
    EXPECT_TRUE(host_.calls[1].argument.isNull());
}

// ---- Status stream --------------------------------------------------------------------------

TEST_F(BridgeTest, StatusEventsReachTheStreamInOrderAndOtherShapesAreIgnored) {
    QObject context;
    Seen seen;
    auto subscription = listen(seen, &context);
    ASSERT_TRUE(waitFor([&] { return host_.listening(); }));
    host_.sendStatus("STARTING");
    host_.sendEvent(Value(Map{{"type", "log"}, {"data", "x"}}));
    host_.sendEvent(Value("STARTED"));
    host_.sendEvent(Value(engine::List{Value("status"), Value("STARTED")}));
    host_.sendEvent(Value(Map{{"data", "STARTED"}}));
    host_.sendEvent(Value(Map{{"type", 1}, {"data", "STARTED"}}));
    host_.sendEvent(Value(Map{{"type", "status"}}));
    host_.sendEvent(Value(Map{{"type", "status"}, {"data", Value()}}));
    host_.sendEvent(Value(Map{{"type", "status"}, {"data", true}}));
    host_.sendStatus("STARTED");
    host_.sendStatus("STOPPING");
    roundTrip();
    drainEvents();
    // The host answers the subscription with the current status; the listener was there first.
    const std::vector<std::string> expected{"STOPPED", "STARTING", "STARTED", "STOPPING"};
    EXPECT_EQ(seen.texts, expected);
}

TEST_F(BridgeTest, AListenerSeesOnlyStatusesAddedAfterItSubscribed) {
    QObject context;
    Seen early, late;
    auto first = listen(early, &context);
    ASSERT_TRUE(waitFor([&] { return host_.listening(); }));
    host_.sendStatus("STARTED");
    ASSERT_TRUE(waitFor([&] { return !early.texts.empty() && early.texts.back() == "STARTED"; }));
    auto second = listen(late, &context);
    host_.sendStatus("STOPPING");
    ASSERT_TRUE(waitFor([&] { return early.texts.back() == "STOPPING"; }));
    drainEvents();
    EXPECT_EQ(late.texts, std::vector<std::string>{"STOPPING"});
}

TEST_F(BridgeTest, ClosingTheStreamEndsListenersButKeepsTheSubscription) {
    QObject context;
    Seen seen;
    auto subscription = listen(seen, &context);
    ASSERT_TRUE(waitFor([&] { return host_.listening(); }));
    bridge_.closeStatusStream();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));
    host_.sendStatus("STARTED");
    roundTrip();
    drainEvents();
    EXPECT_TRUE(std::find(seen.texts.begin(), seen.texts.end(), "STARTED") == seen.texts.end());
    EXPECT_EQ(host_.cancels, 0);
    EXPECT_TRUE(host_.listening());
}

TEST_F(BridgeTest, APlatformErrorResubscribesAtMostTenTimesPerProcess) {
    QObject context;
    Seen seen;
    auto subscription = listen(seen, &context);
    ASSERT_TRUE(waitFor([&] { return host_.listens == 1; }));
    for (int round = 1; round <= KwtBridge::kMaxResubscriptions; ++round) {
        host_.sendError("SINK_ERROR", "the sink failed");
        ASSERT_TRUE(waitFor([&] { return host_.listens == round + 1; })) << "round " << round;
        EXPECT_EQ(host_.cancels, round);
        EXPECT_EQ(bridge_.resubscriptionCount(), round);
    }
    // The eleventh platform error leaves the subscription as it is.
    host_.sendError("SINK_ERROR", "the sink failed");
    host_.sendStatus("STARTED");
    ASSERT_TRUE(waitFor([&] { return !seen.texts.empty() && seen.texts.back() == "STARTED"; }));
    roundTrip();
    EXPECT_EQ(host_.listens, KwtBridge::kMaxResubscriptions + 1);
    EXPECT_EQ(host_.cancels, KwtBridge::kMaxResubscriptions);
    EXPECT_EQ(bridge_.resubscriptionCount(), KwtBridge::kMaxResubscriptions);
    EXPECT_TRUE(host_.listening());
    // Errors never reach the stream's listeners.
    for (const auto& text : seen.texts)
        EXPECT_NE(text, "SINK_ERROR");
}

TEST_F(BridgeTest, EventsAfterAResubscriptionFlowAgain) {
    QObject context;
    Seen seen;
    auto subscription = listen(seen, &context);
    ASSERT_TRUE(waitFor([&] { return host_.listens == 1; }));
    host_.sendError("SINK_ERROR", "the sink failed");
    ASSERT_TRUE(waitFor([&] { return host_.listens == 2; }));
    host_.sendStatus("STARTED");
    EXPECT_TRUE(waitFor([&] { return !seen.texts.empty() && seen.texts.back() == "STARTED"; }));
}

TEST_F(BridgeTest, AnEventThatDoesNotDecodeIsNoReasonToResubscribe) {
    ASSERT_TRUE(waitFor([&] { return host_.listens == 1; }));
    pair_.platformEnd().send("com.orvendel.corvalin/status", engine::Message{0x7f, 0x01}, nullptr);
    roundTrip();
    drainEvents();
    EXPECT_EQ(host_.cancels, 0);
    EXPECT_EQ(bridge_.resubscriptionCount(), 0);
}

// ---- Rule-set folder cache ------------------------------------------------------------------

TEST_F(BridgeTest, TheRuleSetFolderIsAskedOnceAndKept) {
    RuleSetDirCache cache;
    host_.answer("getRuleSetDir", "/data/rules");
    // Every later answer comes from the cache, which giving it out must not empty.
    for (int call = 1; call <= 4; ++call)
        EXPECT_EQ(runTask(cache.get(bridge_)), std::optional<std::string>("/data/rules")) << call;
    EXPECT_EQ(host_.methodNames(), std::vector<std::string>{"getRuleSetDir"});
}

TEST_F(BridgeTest, AFailedFirstRuleSetFolderAnswerIsKeptAsNone) {
    RuleSetDirCache cache;
    host_.answerError("getRuleSetDir", "error", "no folder");
    host_.answer("getRuleSetDir", "/data/rules");
    EXPECT_EQ(runTask(cache.get(bridge_)).value(), std::nullopt);
    EXPECT_EQ(runTask(cache.get(bridge_)).value(), std::nullopt);
    EXPECT_EQ(host_.methodNames(), std::vector<std::string>{"getRuleSetDir"});
}

TEST_F(BridgeTest, RuleSetFolderQuestionsWhileTheFirstIsOpenAskTheHostAsWell) {
    RuleSetDirCache cache;
    std::vector<engine::MethodReply> held;
    host_.respond("getRuleSetDir", [&](const engine::MethodCall&, engine::MethodReply r) {
        held.push_back(std::move(r));
    });
    std::optional<std::string> first, second;
    bool firstDone = false, secondDone = false;
    auto ask = [&](std::optional<std::string>& out, bool& done) -> QCoro::Task<> {
        out = co_await cache.get(bridge_);
        done = true;
    };
    auto a = ask(first, firstDone);
    auto b = ask(second, secondDone);
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    held[0].success("/first");
    held[1].success("/second");
    ASSERT_TRUE(waitFor([&] { return firstDone && secondDone; }));
    EXPECT_EQ(first, std::optional<std::string>("/first"));
    EXPECT_EQ(second, std::optional<std::string>("/second"));
    // Each stored its answer when it arrived; the last one stays.
    EXPECT_EQ(runTask(cache.get(bridge_)), std::optional<std::string>("/second"));
    EXPECT_EQ(host_.calls.size(), 2u);
}

} // namespace
