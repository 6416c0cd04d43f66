// The messenger and method channels: reply kinds, exactly one reply, delivery threads and
// order, and what a destroyed context or a closed messenger still delivers (nothing).
#include <engine/channels.h>

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

using namespace engine;
using namespace testing_support;

namespace {

// Exercises method channels and raw messages between the two ends of a messenger pair. Calls go
// from the app end to a handler on the platform end, and the replies come back through the event
// loop to the caller's callback. The context object given with a handler or callback decides which
// thread it runs on and how long it can be called. Tests therefore wait for a result, then drain
// the loop when they must show that nothing more arrives. The last test moves one side to a worker
// thread and compares the order of calls, replies and events.
class MessengerTest : public ::testing::Test {
protected:
    MessengerPair pair;
    QObject platformContext;
    QObject appContext;
    MethodChannel host{pair.platformEnd(), "test/core", &platformContext};
    MethodChannel app{pair.appEnd(), "test/core", &appContext};
};

// Exactly one of the three flags is true in a row, since a result has a single kind.
struct ReplyKindCase {
    const char* method;
    bool success;
    bool error;
    bool notImplemented;
};
void PrintTo(const ReplyKindCase& c, std::ostream* os) {
    *os << c.method;
}

// MessengerTest is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ReplyKinds : public MessengerTest, public ::testing::WithParamInterface<ReplyKindCase> {};

TEST_P(ReplyKinds, ReachTheCallerAsSent) {
    host.setMethodCallHandler([](const MethodCall& call, MethodReply reply) {
        if (call.method == "ok") {
            reply.success(Value(Map{{Value("echo"), call.argument}}));
        } else if (call.method == "fail") {
            reply.error("START_FAILED", "Failed to start service", Value(std::int32_t{7}));
        } else {
            reply.notImplemented();
        }
    });
    const auto& c = GetParam();
    auto result = runTask(app.invoke(c.method, Value("arg")));
    // The task can end without a result when no reply comes in time, so this must stop the test
    // before the result is read.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->isSuccess(), c.success);
    EXPECT_EQ(result->isError(), c.error);
    EXPECT_EQ(result->isNotImplemented(), c.notImplemented);
    if (c.success) {
        EXPECT_EQ(*result->value().find("echo"), Value("arg"));
    }
    if (c.error) {
        EXPECT_EQ(result->errorInfo().code, "START_FAILED");
        EXPECT_EQ(result->errorInfo().message, "Failed to start service");
        EXPECT_EQ(result->errorInfo().details, Value(std::int32_t{7}));
    }
}

// "selectOutbound" matches neither name in the handler and so falls through to its last branch.
INSTANTIATE_TEST_SUITE_P(All, ReplyKinds,
                         ::testing::Values(ReplyKindCase{"ok", true, false, false},
                                           ReplyKindCase{"fail", false, true, false},
                                           ReplyKindCase{"selectOutbound", false, false, true}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST_F(MessengerTest, ChannelWithoutHandlerAnswersNotImplemented) {
    // No handler was set on the host, and the caller still gets an answer instead of waiting
    // forever.
    auto result = runTask(app.invoke("getKwtStatus"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isNotImplemented());
}

TEST_F(MessengerTest, OnlyTheFirstReplyCounts) {
    host.setMethodCallHandler([](const MethodCall&, MethodReply reply) {
        reply.success(Value(1));
        reply.error("late", "ignored");
        reply.success(Value(2));
    });
    int replies = 0;
    std::optional<Value> first;
    app.invokeMethod("m", Value(), [&](MethodResult r) {
        ++replies;
        first = r.value();
    });
    ASSERT_TRUE(waitFor([&] { return replies > 0; }));
    // Leaves time for a second reply to arrive; without it the count below could be read too
    // early.
    drainEvents(20ms);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(first, Value(1));
}

TEST_F(MessengerTest, DroppedReplyAnswersNotImplementedOnce) {
    // The reply object is taken by value and destroyed unanswered when the handler returns, and
    // that alone must produce the answer.
    host.setMethodCallHandler([](const MethodCall&, MethodReply) {});
    int replies = 0;
    bool notImplemented = false;
    app.invokeMethod("m", Value(), [&](MethodResult r) {
        ++replies;
        notImplemented = r.isNotImplemented();
    });
    ASSERT_TRUE(waitFor([&] { return replies > 0; }));
    drainEvents(20ms);
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(notImplemented);
}

TEST_F(MessengerTest, ReplyFromAWorkerThreadArrivesOnTheCallersThread) {
    std::vector<std::thread> workers;
    host.setMethodCallHandler([&](const MethodCall&, MethodReply reply) {
        // The reply is moved into the thread, so it can be answered after the handler has
        // returned.
        workers.emplace_back([reply = std::move(reply)]() mutable { reply.success(Value(true)); });
    });
    QThread* replyThread = nullptr;
    app.invokeMethod("checkKwtPermission", Value(),
                     [&](MethodResult) { replyThread = QThread::currentThread(); });
    // This check must not end the test: a std::thread destroyed before it is joined terminates the
    // whole program.
    EXPECT_TRUE(waitFor([&] { return replyThread != nullptr; }));
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST_F(MessengerTest, MalformedCallAndReplyAreErrorsNotCrashes) {
    host.setMethodCallHandler([](const MethodCall&, MethodReply reply) { reply.success(); });
    std::optional<MethodResult> callResult;
    // Sent as a raw message because a method channel would encode a proper call. Message{42} is
    // one byte of value 42, not 42 bytes.
    pair.appEnd().send("test/core", Message{42}, &appContext,
                       [&](std::optional<Message> reply) { callResult = decodeReply(reply); });
    ASSERT_TRUE(waitFor([&] { return callResult.has_value(); }));
    ASSERT_TRUE(callResult->isError());
    EXPECT_EQ(callResult->errorInfo().code, "decode_error");

    pair.platformEnd().setMessageHandler("test/raw", &platformContext,
                                         [](Message, ReplyHandle reply) {
                                             // An envelope starts with 0 or 1, so 9 cannot be
                                             // decoded, and the error arises on the caller's side.
                                             reply.send(Message{9, 9});
                                         });
    MethodChannel raw(pair.appEnd(), "test/raw", &appContext);
    auto result = runTask(raw.invoke("m"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->isError());
    EXPECT_EQ(result->errorInfo().code, "decode_error");
}

TEST_F(MessengerTest, DestroyedHandlerContextDropsTheHandler) {
    auto context = std::make_unique<QObject>();
    MethodChannel shortLived(pair.platformEnd(), "test/short", context.get());
    bool called = false;
    shortLived.setMethodCallHandler([&](const MethodCall&, MethodReply reply) {
        called = true;
        reply.success();
    });
    // The channel object itself lives on; only the context dies, and with it the handler, so the
    // call below is answered as if none had been set.
    context.reset();
    MethodChannel caller(pair.appEnd(), "test/short", &appContext);
    auto result = runTask(caller.invoke("m"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isNotImplemented());
    EXPECT_FALSE(called);
}

TEST_F(MessengerTest, DestroyedReplyContextGetsNothing) {
    // Keeps the reply open beyond the handler, so the test can choose the moment it is sent.
    ReplyHandle pending;
    pair.platformEnd().setMessageHandler(
        "test/later", &platformContext,
        [&](Message, ReplyHandle reply) { pending = std::move(reply); });
    bool replied = false;
    {
        QObject replyContext;
        pair.appEnd().send("test/later", encodeMethodCall({"m", Value()}), &replyContext,
                           [&](std::optional<Message>) { replied = true; });
        ASSERT_TRUE(waitFor([&] { return pending.pending(); }));
        // The loop does not turn between this send and the end of the block, so the reply is still
        // queued when replyContext is destroyed.
        pending.send(encodeSuccessEnvelope(Value()));
    } // the reply is queued for an object that is gone now
    drainEvents(20ms);
    EXPECT_FALSE(replied);
}

TEST_F(MessengerTest, CloseStopsEveryDelivery) {
    int handled = 0;
    host.setMethodCallHandler([&](const MethodCall&, MethodReply reply) {
        ++handled;
        reply.success();
    });
    bool replied = false;
    app.invokeMethod("queued", Value(), [&](MethodResult) { replied = true; });
    pair.close(); // the call is still queued
    // A call made after the close is dropped as quietly as the queued one: its callback gets no
    // reply, not even a not-implemented result.
    app.invokeMethod("after", Value(), [&](MethodResult) { replied = true; });
    drainEvents(30ms);
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(replied);
}

// A receiver living on its own thread, as the host's core and status channels do.
class Worker : public QObject {
public:
    // Guards received while the worker thread fills it. The test reads it without the lock only
    // after that thread has ended.
    std::mutex mutex;
    std::vector<std::int64_t> received;
    // Starts true and is cleared if a call is ever handled on another thread, so one wrong
    // delivery is enough to fail the test.
    std::atomic<bool> offThread{true};
};

TEST_F(MessengerTest, DeliversInSendingOrderAcrossThreads) {
    QThread thread;
    Worker worker;
    // A handler runs on the thread its context object lives in, so this move is what sends the
    // calls to the worker thread.
    worker.moveToThread(&thread);
    thread.start();

    constexpr int kCount = 300;
    MethodChannel workerSide(pair.platformEnd(), "test/order", &worker);
    workerSide.setMethodCallHandler([&](const MethodCall& call, MethodReply reply) {
        if (QThread::currentThread() != &thread)
            worker.offThread = false;
        std::lock_guard lock(worker.mutex);
        worker.received.push_back(*call.argument.toInt());
        reply.success(call.argument);
    });

    MethodChannel mainSide(pair.appEnd(), "test/order", &appContext);
    std::vector<std::int64_t> replies;
    bool repliesOnMain = true;
    for (int i = 0; i < kCount; ++i) {
        // The callbacks change replies without a lock, which relies on all of them running on the
        // main thread; the check inside records if one does not.
        mainSide.invokeMethod("n", Value(std::int64_t{i}), [&](MethodResult r) {
            if (QThread::currentThread() != qApp->thread())
                repliesOnMain = false;
            replies.push_back(*r.value().toInt());
        });
    }
    // Not an ASSERT, because leaving early would skip the shutdown below and destroy a QThread
    // that is still running, which aborts the program.
    EXPECT_TRUE(waitFor([&] { return replies.size() == kCount; }));

    // And the other way: the worker thread sends, the main thread receives in order.
    std::vector<std::int64_t> events;
    pair.appEnd().setMessageHandler("test/events", &appContext, [&](Message m, ReplyHandle) {
        events.push_back(*decodeValue(m).toInt());
    });
    // The worker lives on another thread, so this call is queued there and the sends really start
    // from that thread.
    QMetaObject::invokeMethod(&worker, [&] {
        for (int i = 0; i < kCount; ++i) {
            // No reply is wanted here, so there is no callback and no context to deliver one to.
            pair.platformEnd().send("test/events", encodeValue(Value(std::int64_t{i})), nullptr);
        }
    });
    EXPECT_TRUE(waitFor([&] { return events.size() == kCount; }));

    // An object can be moved away only from the thread it lives in, so the move runs there.
    // Blocking until it is done lets the thread be stopped and the worker be destroyed on the main
    // thread afterwards.
    QMetaObject::invokeMethod(
        &worker, [&] { worker.moveToThread(qApp->thread()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    // Once the thread has ended, what it wrote can be read here without a race.
    thread.wait();

    std::vector<std::int64_t> expected(kCount);
    // The sequence 0 to 299 is compared as a whole, so a lost, repeated or swapped message fails
    // the test.
    for (int i = 0; i < kCount; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(worker.received, expected);
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(worker.offThread);
    EXPECT_TRUE(repliesOnMain);
}

} // namespace
