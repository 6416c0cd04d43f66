// Event channels: listen, events in order, error events, end of stream, cancel, refusal.
#include <engine/channels.h>

#include "test_helpers.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testing_support;

namespace {

// Drives both ends of an event channel over one messenger pair: the app end listens or cancels,
// and the host end's stream handler gets a sink to send through. Received collects what reaches
// the listener, while the fixture keeps the host's sink, the listen arguments and a count of
// cancels. Delivery goes through the event loop, so the tests wait for a condition and then drain
// the loop a little longer to catch events that should not come. The listener's callbacks point
// into their Received, which must stay in place while the loop can still deliver to it.
struct Received {
    std::vector<Value> events;
    std::vector<MethodError> errors;
    int done = 0;

    EventChannel::Listener listener() {
        return {[this](const Value& v) { events.push_back(v); },
                [this](const MethodError& e) { errors.push_back(e); }, [this] { ++done; }};
    }
};

Value status(const char* text) {
    return Value(Map{{Value("type"), Value("status")}, {Value("data"), Value(text)}});
}

class EventChannelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the pair declared first outlives both channels
    // that use its ends, and the contexts outlive them too.
    MessengerPair pair;
    QObject platformContext;
    QObject appContext;
    EventChannel host{pair.platformEnd(), "test/status", &platformContext};
    EventChannel app{pair.appEnd(), "test/status", &appContext};
    std::unique_ptr<EventSink> sink;
    std::vector<Value> listenArguments;
    int cancels = 0;

    // With this handler a listener's first event is "STOPPED", which is why the tests wait for one
    // event before they go on.
    void installStreamHandler() {
        host.setStreamHandler(StreamHandler{
            [this](const Value& argument,
                   std::unique_ptr<EventSink> newSink) -> std::optional<MethodError> {
                listenArguments.push_back(argument);
                sink = std::move(newSink);
                sink->success(status("STOPPED")); // a new listener learns the state at once
                return std::nullopt;
            },
            [this](const Value&) -> std::optional<MethodError> {
                ++cancels;
                sink.reset();
                return std::nullopt;
            }});
    }
};

TEST_F(EventChannelTest, ListenerGetsEventsErrorsAndEndInOrder) {
    installStreamHandler();
    Received received;
    app.listen(Value("arg"), received.listener());
    ASSERT_TRUE(waitFor([&] { return sink != nullptr; }));
    sink->success(status("STARTING"));
    sink->error("E", "went wrong", Value(std::int32_t{1}));
    sink->success(status("STARTED"));
    sink->endOfStream();
    // The listener must not see this one; the drain below gives it time to show up if it were
    // sent.
    sink->success(status("after the end"));
    ASSERT_TRUE(waitFor([&] { return received.done == 1; }));
    drainEvents(20ms);

    EXPECT_EQ(listenArguments, std::vector<Value>{Value("arg")});
    EXPECT_EQ(received.events,
              (std::vector<Value>{status("STOPPED"), status("STARTING"), status("STARTED")}));
    ASSERT_EQ(received.errors.size(), 1u);
    EXPECT_EQ(received.errors[0].code, "E");
    EXPECT_EQ(received.errors[0].message, "went wrong");
    EXPECT_EQ(received.done, 1);
}

TEST_F(EventChannelTest, CancelEndsTheStreamOnBothSides) {
    installStreamHandler();
    Received received;
    app.listen(Value(), received.listener());
    ASSERT_TRUE(waitFor([&] { return received.events.size() == 1; }));
    // The cancel handler frees the sink, but it cannot run before the loop turns in the waitFor
    // below, so the pointer is still good for the next send.
    EventSink* oldSink = sink.get();
    app.cancel();
    oldSink->success(status("STARTING")); // sent before the cancel reached the host
    ASSERT_TRUE(waitFor([&] { return cancels == 1; }));
    drainEvents(20ms);
    EXPECT_EQ(received.events.size(), 1u);
    EXPECT_EQ(sink, nullptr);
}

TEST_F(EventChannelTest, ANewListenReplacesTheOldSink) {
    installStreamHandler();
    Received first;
    app.listen(Value(), first.listener());
    ASSERT_TRUE(waitFor([&] { return first.events.size() == 1; }));
    // Moving the sink out keeps it alive; otherwise the second listen would destroy it when it
    // stores the new one, and there would be nothing left to send from.
    auto oldSink = std::move(sink);
    Received second;
    app.listen(Value(), second.listener());
    ASSERT_TRUE(waitFor([&] { return second.events.size() == 1; }));
    oldSink->success(status("from the old sink")); // goes quiet
    sink->success(status("STARTED"));
    ASSERT_TRUE(waitFor([&] { return second.events.size() == 2; }));
    drainEvents(20ms);
    // The second listen makes the cancel handler run once for the first stream. That has to happen
    // before the new sink is stored, because the handler resets the same member.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(second.events.back(), status("STARTED"));
    EXPECT_EQ(first.events.size(), 1u);
}

TEST_F(EventChannelTest, RefusedListenAndMissingHandlerReachOnError) {
    Received missing;
    // No stream handler is installed yet, so the listen itself comes back as an error event.
    app.listen(Value(), missing.listener());
    ASSERT_TRUE(waitFor([&] { return !missing.errors.empty(); }));
    EXPECT_EQ(missing.errors[0].code, "no_handler");

    host.setStreamHandler(
        StreamHandler{[](const Value&, std::unique_ptr<EventSink>) -> std::optional<MethodError> {
                          // Returning an error refuses the stream, and the sink that was passed in
                          // is destroyed unused as the handler returns.
                          return MethodError{"denied", "not now", Value()};
                      },
                      {}});
    Received refused;
    app.listen(Value(), refused.listener());
    ASSERT_TRUE(waitFor([&] { return !refused.errors.empty(); }));
    EXPECT_EQ(refused.errors[0].code, "denied");
    EXPECT_TRUE(refused.events.empty());
}

TEST_F(EventChannelTest, SinkOutlivingItsChannelStaysQuiet) {
    // Held by pointer so that the channel can be destroyed while the fixture still owns its sink.
    auto channel =
        std::make_unique<EventChannel>(pair.platformEnd(), "test/other", &platformContext);
    channel->setStreamHandler(StreamHandler{
        [this](const Value&, std::unique_ptr<EventSink> newSink) -> std::optional<MethodError> {
            sink = std::move(newSink);
            return std::nullopt;
        },
        {}});
    EventChannel listener(pair.appEnd(), "test/other", &appContext);
    Received received;
    listener.listen(Value(), received.listener());
    ASSERT_TRUE(waitFor([&] { return sink != nullptr; }));
    channel.reset();
    // The sink must cope with its channel being gone: the call does nothing and the listener hears
    // nothing.
    sink->success(status("late"));
    drainEvents(20ms);
    EXPECT_TRUE(received.events.empty());
}

} // namespace
