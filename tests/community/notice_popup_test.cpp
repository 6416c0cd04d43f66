// The notice badge's count text, its throttled refresh and 5-minute poll (paused while the
// app is hidden), and the pop-up's once-per-account rule, in virtual time.
#include "community/notice_badge_state.h"
#include "community/notice_popup.h"

#include "api/service_clock.h"
#include "community/notice_support_scripted.h"
#include "platform/preferences_store.h"
#include "test_helpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;
using namespace std::chrono;
using testing_support::waitFor;

namespace {

// Exercises the notice badge and the pop-up check against a scripted port, with manual timers and
// a preferences file in a temporary folder. The badge tests build NoticeBadgeState objects, move
// time or the lifecycle state, drain events and count the port's calls. The pop-up tests go
// through check(), which records the notice offered to the dialog and how many more there were.
// The pop-up's state lives in the NoticePopupShared singleton, so it is reset around each test and
// pointed at the fixture's own store only for that test's duration.
class NoticePopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        NoticePopupShared::instance().reset();
        NoticePopupShared::instance().setPreferences(&preferences);
        port.noticeList = ScriptedNoticeSupportPort::sampleNotices(5, 3);
        port.unread = 3;
    }
    void TearDown() override {
        NoticePopupShared::instance().reset();
        // The singleton holds a pointer to this fixture's preferences, so it must be switched back
        // before that member is destroyed.
        NoticePopupShared::instance().useSharedPreferences();
    }

    // One pop-up check; the dialog "closes" at once. Records what it showed.
    bool check() {
        auto opener = [this](const Json& newest, std::int64_t more) {
            shown.push_back(newest.at("id").get<std::string>());
            moreCounts.push_back(more);
            // Completing the one-shot before returning it makes the dialog count as closed at
            // once, so the check can run to its end without further help.
            auto closed = std::make_shared<platform::OneShot<bool>>();
            closed->complete(true);
            return closed;
        };
        auto outcome = testing_support::startTask(showUnseenNotices(
            QPointer<QObject>(&badge), QPointer<NoticeSupportPort>(&port), opener));
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return testing_support::takeOutcome(*outcome).value_or(false);
    }
    // A key without a stored list reads as an empty list.
    std::vector<std::string> stored(const std::string& key) const {
        return preferences.getStringList(key).value_or(std::vector<std::string>{});
    }

    platform::ManualTimers timers;
    // Declared after the timers because it is constructed from them; members are initialised in
    // declaration order and destroyed in reverse. The same holds for the folder and the
    // preferences below.
    api::ScopedRecordClock clock{timers};
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json").toStdString()};
    platform::AppLifecycleSource lifecycle;
    ScriptedNoticeSupportPort port;
    // A plain object whose QPointer shows that the badge still exists.
    QObject badge;
    std::vector<std::string> shown;
    std::vector<std::int64_t> moreCounts;
};

} // namespace

TEST_F(NoticePopupTest, BadgeCountText) {
    EXPECT_EQ(noticeBadgeText(0), "");
    EXPECT_EQ(noticeBadgeText(1), "1");
    // 99 is the last number shown exactly; zero gives no text at all.
    EXPECT_EQ(noticeBadgeText(99), "99");
    EXPECT_EQ(noticeBadgeText(100), "99+");
}

TEST_F(NoticePopupTest, RefreshesAreSpacedSixtySecondsAcrossBadgesExceptTheFirstFrame) {
    NoticeBadgeState dashboard(timers, nullptr, &lifecycle);
    NoticeBadgeState profile(timers, nullptr, &lifecycle);
    dashboard.setPort(&port);
    profile.setPort(&port);
    // The second first-frame call comes with no time passed and still sends a request, so these
    // calls ignore the spacing.
    dashboard.firstFrameRefresh();
    profile.firstFrameRefresh();
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 2) << "each first frame asks";

    EXPECT_FALSE(dashboard.refreshOnResume()) << "within 60 s of the last request";
    // Exactly 60 s is enough. The profile badge takes the slot, and the dashboard is refused
    // straight after it, which leaves the total at 3.
    timers.advance(seconds(60));
    EXPECT_TRUE(profile.refreshOnResume());
    EXPECT_FALSE(dashboard.refreshOnResume()) << "the spacing is shared by every badge";
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 3);

    port.signedIn = false;
    // 61 s puts the spacing out of the way, so the refusal can only come from the missing sign-in.
    timers.advance(seconds(61));
    EXPECT_FALSE(dashboard.refreshOnResume()) << "nobody signed in";
}

TEST_F(NoticePopupTest, PollAsksEveryFiveMinutesAndCostsNothingWhileHidden) {
    NoticeBadgeState badgeState(timers, nullptr, &lifecycle);
    badgeState.setPort(&port);
    // No first-frame refresh was requested here, so both counted calls come from the poll.
    timers.advance(minutes(10));
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 2) << "at 5 and 10 minutes";

    lifecycle.setState(platform::AppLifecycleState::hidden);
    EXPECT_FALSE(badgeState.pollRunning());
    EXPECT_EQ(timers.pendingTimers(), 0u) << "no timer left while hidden";
    // A running poll would have asked six times in these 30 minutes.
    timers.advance(minutes(30));
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 2);

    lifecycle.setState(platform::AppLifecycleState::resumed);
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 3) << "coming back asks at once";
    EXPECT_TRUE(badgeState.pollRunning());
    // The interval starts afresh on return: the next request comes a full five minutes after the
    // immediate one.
    timers.advance(minutes(5));
    testing_support::drainEvents();
    EXPECT_EQ(port.callCount("loadUnreadNoticeCount"), 4);
}

TEST_F(NoticePopupTest, PopUpCheckRunsWhenTheCountOrTheListGrows) {
    // The arguments are the signed-in flag, the unread count and the list length. Each call is
    // compared with the values left by the one before it, so the order of these lines matters.
    NoticeBadgeState state(timers, nullptr, &lifecycle);
    EXPECT_TRUE(state.onUnreadChanged(true, 2, 10)) << "first build with unread notices";
    EXPECT_FALSE(state.onUnreadChanged(true, 2, 10));
    EXPECT_TRUE(state.onUnreadChanged(true, 2, 11)) << "the list grew, the count stayed";
    EXPECT_FALSE(state.onUnreadChanged(true, 1, 11));
    // The previous call lowered the remembered count to 1, so 3 is growth even though it would be
    // only one more than the initial 2.
    EXPECT_TRUE(state.onUnreadChanged(true, 3, 11));
    EXPECT_FALSE(state.onUnreadChanged(false, 5, 12)) << "signed out";
    EXPECT_EQ(state.lastUnreadCount(), 5) << "remembered also when nothing follows";
    EXPECT_FALSE(state.onUnreadChanged(true, 0, 13));
}

TEST_F(NoticePopupTest, ShowsTheNewestUnseenNoticeOncePerAccount) {
    ASSERT_TRUE(check());
    EXPECT_EQ(shown, std::vector<std::string>{"n1"}) << "the newest of the three";
    // Three notices are unread and one is shown, which leaves two more.
    EXPECT_EQ(moreCounts.back(), 2);
    const std::string keyA = std::string("orvendel.corvalin.v1.notice_popup_seen_ids.account-a");
    // All three ids are recorded as seen, not just the one that was displayed; otherwise the next
    // check would show n2.
    EXPECT_EQ(stored(keyA), (std::vector<std::string>{"n1", "n2", "n3"}));

    EXPECT_FALSE(check()) << "all shown, the count unchanged";
    EXPECT_EQ(port.callCount("loadNotices"), 1) << "one reload for this count, then none";
    EXPECT_FALSE(check());
    EXPECT_EQ(port.callCount("loadNotices"), 1);

    // Another account on the same machine sees the notices again.
    port.account = "account-b";
    ASSERT_TRUE(check());
    EXPECT_EQ(shown.back(), "n1");
    // Account B's pop-up leaves the list stored for account A untouched.
    EXPECT_EQ(stored(keyA).size(), 3u);

    // A new unread notice arrives for account B.
    Json grown = ScriptedNoticeSupportPort::sampleNotices(6, 4);
    // The first of four unread notices gets a new id, so the unread ones are n99, n2, n3 and n4.
    // Account B has already seen n2 and n3, so n99 is shown and n4 is the one more.
    grown[0]["id"] = "n99";
    port.noticeList = grown;
    port.unread = 4;
    ASSERT_TRUE(check());
    EXPECT_EQ(shown.back(), "n99");
    EXPECT_EQ(moreCounts.back(), 1) << "n4 is unread and new to this account too";
    EXPECT_FALSE(check());
}

TEST_F(NoticePopupTest, OneCheckAtATimeAndNothingWhenSignedOutOrGone) {
    // This one-shot stays open until the test completes it, which keeps the first dialog on screen
    // while a second check is tried.
    auto open = std::make_shared<platform::OneShot<bool>>();
    auto opener = [open](const Json&, std::int64_t) { return open; };
    auto first = testing_support::startTask(
        showUnseenNotices(QPointer<QObject>(&badge), QPointer<NoticeSupportPort>(&port), opener));
    // The first task must have reached its dialog before the second check starts, or the two would
    // not overlap.
    ASSERT_TRUE(waitFor([] { return NoticePopupShared::instance().isShowing; }));
    EXPECT_FALSE(check()) << "a dialog is open";
    open->complete(true);
    ASSERT_TRUE(waitFor([&] { return first->done; }));
    EXPECT_FALSE(NoticePopupShared::instance().isShowing);

    NoticePopupShared::instance().reset();
    port.signedIn = false;
    EXPECT_FALSE(check());
    port.signedIn = true;
    // An empty QPointer represents a badge that was destroyed before the check ran; the result is
    // false and not an error.
    auto gone = testing_support::startTask(
        showUnseenNotices(QPointer<QObject>(), QPointer<NoticeSupportPort>(&port), opener));
    ASSERT_TRUE(waitFor([&] { return gone->done; }));
    EXPECT_FALSE(*gone->value);
}

TEST_F(NoticePopupTest, SeenIdsKeepTheTwoHundredMostRecentAndFallBackToMemory) {
    const std::string key = std::string("orvendel.corvalin.v1.notice_popup_seen_ids.account-a");
    std::vector<std::string> many;
    // 205 old ids plus the three new ones make 208, so the oldest eight, old0 to old7, are
    // dropped. The list then begins with old8 and ends with n3.
    for (int i = 0; i < 205; ++i)
        many.push_back("old" + std::to_string(i));
    preferences.setStringList(key, many);
    ASSERT_TRUE(check());
    const auto kept = stored(key);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "old8");
    EXPECT_EQ(kept.back(), "n3");

    // An unreadable value: the ids live in memory, and the save puts a readable list there.
    NoticePopupShared::instance().reset();
    preferences.setString(key, "not a list");
    ASSERT_TRUE(check());
    EXPECT_FALSE(check());
    // The vector covers the whole test: one entry from the full list above and one from the
    // unreadable value.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(stored(key), (std::vector<std::string>{"n1", "n2", "n3"}));

    // No store at all: memory only, still once per notice.
    NoticePopupShared::instance().reset();
    // The reset before this call drops the ids held in memory; without it the notice would already
    // count as seen.
    NoticePopupShared::instance().setPreferences(nullptr);
    ASSERT_TRUE(check());
    EXPECT_FALSE(check());
    EXPECT_EQ(shown.size(), 3u);
}
