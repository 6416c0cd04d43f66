// The asynchronous broadcast: later, in order, no replay, cancellable, closable.
#include "platform/async_broadcast.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;
using Broadcast = corvalin::platform::AsyncBroadcast<std::string>;

namespace {

struct Recorder {
    std::vector<std::string> seen;
    Broadcast::Listener listener() {
        return {[this](const std::string& v) { seen.push_back(v); },
                [this] { seen.push_back("<end>"); }};
    }
};

TEST(AsyncBroadcast, DeliversLaterAndInOrderToEveryListener) {
    Broadcast broadcast;
    QObject context;
    Recorder first, second;
    auto a = broadcast.view().listen(&context, first.listener());
    auto b = broadcast.view().listen(&context, second.listener());
    broadcast.add("STARTING");
    broadcast.add("STARTED");
    EXPECT_TRUE(first.seen.empty()) << "delivered inside the call that added it";
    drainEvents();
    const std::vector<std::string> expected{"STARTING", "STARTED"};
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected);
}

TEST(AsyncBroadcast, ALateListenerGetsNothingAddedBeforeIt) {
    Broadcast broadcast;
    QObject context;
    Recorder early, late;
    auto a = broadcast.view().listen(&context, early.listener());
    broadcast.add("STARTED");
    auto b = broadcast.view().listen(&context, late.listener());
    broadcast.add("STOPPING");
    drainEvents();
    EXPECT_EQ(early.seen, (std::vector<std::string>{"STARTED", "STOPPING"}));
    EXPECT_EQ(late.seen, (std::vector<std::string>{"STOPPING"}));
}

TEST(AsyncBroadcast, ACancelledListenerGetsNothingMoreEvenWhatWasOnItsWay) {
    Broadcast broadcast;
    QObject context;
    Recorder recorder;
    auto subscription = broadcast.view().listen(&context, recorder.listener());
    broadcast.add("STARTED");
    subscription.cancel();
    broadcast.add("STOPPED");
    drainEvents();
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(broadcast.listenerCount(), 0u);
}

TEST(AsyncBroadcast, CloseEndsEveryListenerAfterWhatCameBefore) {
    Broadcast broadcast;
    QObject context;
    Recorder before, after;
    auto a = broadcast.view().listen(&context, before.listener());
    broadcast.add("STOPPED");
    broadcast.close();
    broadcast.add("STARTED"); // ignored once closed
    auto b = broadcast.view().listen(&context, after.listener());
    EXPECT_TRUE(after.seen.empty());
    drainEvents();
    EXPECT_EQ(before.seen, (std::vector<std::string>{"STOPPED", "<end>"}));
    EXPECT_EQ(after.seen, (std::vector<std::string>{"<end>"}));
    EXPECT_FALSE(a.active());
}

TEST(AsyncBroadcast, AListenerWhoseContextIsGoneIsSkipped) {
    Broadcast broadcast;
    Recorder recorder;
    auto context = std::make_unique<QObject>();
    auto subscription = broadcast.view().listen(context.get(), recorder.listener());
    broadcast.add("STARTED");
    context.reset();
    broadcast.add("STOPPED");
    drainEvents();
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(AsyncBroadcast, ASubscriptionMayOutliveItsBroadcast) {
    Recorder recorder;
    QObject context;
    Broadcast::Subscription subscription;
    {
        Broadcast broadcast;
        subscription = broadcast.view().listen(&context, recorder.listener());
        broadcast.add("STARTED");
    }
    subscription.cancel();
    drainEvents();
    EXPECT_TRUE(recorder.seen.empty());
}

// What the connectivity stream relies on: errors in order with values, the latest value for a
// newcomer, and a source that runs only while someone listens.
TEST(AsyncBroadcast, ReplaysTheLatestToNewcomersCarriesErrorsAndReportsActivity) {
    using Replaying = corvalin::platform::AsyncBroadcast<std::string, int>;
    Replaying broadcast(Replaying::Replay::Latest);
    std::vector<bool> activity;
    broadcast.setActivityHook([&](bool active) { activity.push_back(active); });
    QObject context;
    std::vector<std::string> early, late;
    auto a = broadcast.view().listen(
        &context, {[&](const std::string& v) { early.push_back(v); },
                   {},
                   [&](const int& code) { early.push_back("error " + std::to_string(code)); }});
    broadcast.add("wifi");
    broadcast.addError(7);
    broadcast.add("vpn");
    auto b = broadcast.view().listen(&context, {[&](const std::string& v) { late.push_back(v); }});
    drainEvents();
    EXPECT_EQ(early, (std::vector<std::string>{"wifi", "error 7", "vpn"}));
    EXPECT_EQ(late, (std::vector<std::string>{"vpn"}));
    a.cancel();
    EXPECT_EQ(activity, (std::vector<bool>{true}));
    b.cancel();
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}

} // namespace
