#include "shell/message_board.h"
#include "shell/tap_debouncer.h"

#include <gtest/gtest.h>

namespace corvalin::shell {
namespace {

using namespace std::chrono_literals;

KwtMessage message(std::string text, std::chrono::milliseconds duration,
                   std::optional<MessageAction> action = {}) {
    return KwtMessage{std::move(text), KwtMessengerType::info, duration, std::move(action)};
}

TEST(MessageBoard, ANewMessageReplacesTheVisibleOneAtOnce) {
    platform::ManualTimers timers;
    MessageBoard board(timers);
    int changes = 0;
    board.onChanged = [&] { ++changes; };
    board.show(message("first", 2500ms), {});
    board.show(message("second", 2500ms), {});
    ASSERT_TRUE(board.current());
    EXPECT_EQ(board.current()->text, "second");
    EXPECT_EQ(changes, 2);
}

TEST(MessageBoard, TheFirstMessagesDelayedHideClosesANewerOne) {
    platform::ManualTimers timers;
    MessageBoard board(timers);
    board.show(message("first", 2500ms), {});
    timers.advance(2000ms);
    board.show(message("second", 2500ms), {});
    timers.advance(499ms);
    EXPECT_TRUE(board.current());
    timers.advance(1ms);
    EXPECT_FALSE(board.current()) << "the first one's hide closes whatever is showing";
}

TEST(MessageBoard, AMessageWithAnActionClosesOnlyAfterItsOwnDuration) {
    platform::ManualTimers timers;
    MessageBoard board(timers);
    board.show(message("with action", 1500ms, MessageAction{"Undo", [] {}}), {});
    timers.advance(1000ms);
    board.show(message("newer", 1500ms, MessageAction{"Undo", [] {}}), {});
    timers.advance(600ms);
    EXPECT_TRUE(board.current()) << "the replaced one's own time does not close the newer";
    timers.advance(900ms);
    EXPECT_FALSE(board.current());
}

TEST(MessageBoard, ADelayedHideWaitsForAMountedContext) {
    platform::ManualTimers timers;
    MessageBoard board(timers);
    bool mounted = true;
    board.show(message("kept", 10s, MessageAction{"Open", [] {}}), {});
    board.scheduleHide(2500ms, [&] { return mounted; });
    mounted = false;
    timers.advance(2500ms);
    EXPECT_TRUE(board.current()) << "an unmounted context hides nothing";
}

TEST(MessageBoard, TimersAfterTheBoardIsGoneDoNothing) {
    platform::ManualTimers timers;
    {
        MessageBoard board(timers);
        board.show(message("gone", 2500ms), {});
    }
    timers.advance(3s);
    EXPECT_EQ(timers.pendingTimers(), 0u);
}

TEST(MessageBoard, TypeTextForms) {
    EXPECT_EQ(toText(KwtMessengerType::warning), "KwtMessengerType.warning");
    EXPECT_EQ(toText(KwtMessengerType::success), "KwtMessengerType.success");
}

TEST(TapDebouncer, RejectsWithinTheIntervalWithoutRefreshingTheTime) {
    platform::ManualTimers timers;
    TapDebouncer taps(timers);
    EXPECT_TRUE(taps.allowTap("x"));
    timers.advance(499ms);
    EXPECT_FALSE(taps.allowTap("x"));
    EXPECT_TRUE(taps.allowTap("y")) << "keys never block each other";
    timers.advance(101ms);
    EXPECT_TRUE(taps.allowTap("x")) << "600 ms after the first accepted tap";
    timers.advance(999ms);
    EXPECT_FALSE(taps.allowTap("x", 1s));
}

TEST(TapDebouncer, AWallClockSetBackDoesNotLockTapsOut) {
    platform::ManualTimers timers;
    TapDebouncer taps(timers);
    EXPECT_TRUE(taps.allowTap("login_button"));
    timers.setWall(timers.wallNow() - std::chrono::hours(24));
    timers.advance(500ms);
    EXPECT_TRUE(taps.allowTap("login_button"));
}

} // namespace
} // namespace corvalin::shell
