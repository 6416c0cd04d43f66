#include "community/notice_badge_state.h"

#include "community/notice_popup.h"
#include "community/notice_support_port.h"

namespace corvalin::community {

NoticeBadgeState::NoticeBadgeState(platform::Timers& timers, QObject* parent,
                                   platform::AppLifecycleSource* lifecycle)
    : QObject(parent), timers_(timers) {
    platform::AppLifecycleSource& source =
        lifecycle != nullptr ? *lifecycle : platform::appLifecycle();
    connect(&source, &platform::AppLifecycleSource::stateChanged, this,
            &NoticeBadgeState::onLifecycleChange);
    if (source.state() != platform::AppLifecycleState::hidden &&
        source.state() != platform::AppLifecycleState::paused)
        schedulePoll();
}

NoticeBadgeState::~NoticeBadgeState() {
    poll_.cancel();
}

void NoticeBadgeState::schedulePoll() {
    poll_.cancel();
    poll_ = timers_.schedule(kPollEvery, [this] {
        schedulePoll();
        refreshOnResume();
    });
}

void NoticeBadgeState::onLifecycleChange(platform::AppLifecycleState state) {
    switch (state) {
    case platform::AppLifecycleState::resumed:
        if (!poll_.active())
            schedulePoll();
        refreshOnResume();
        break;
    case platform::AppLifecycleState::hidden:
    case platform::AppLifecycleState::paused:
    case platform::AppLifecycleState::detached:
        // Nobody sees the count: no ticks, no requests until the app is back in front.
        poll_.cancel();
        break;
    case platform::AppLifecycleState::inactive:
        break;
    }
}

void NoticeBadgeState::firstFrameRefresh() {
    refreshNoticeCountAfterFirstFrame(port_.data(), timers_);
}

bool NoticeBadgeState::refreshOnResume() {
    return refreshNoticeCount(port_.data(), timers_);
}

bool NoticeBadgeState::onUnreadChanged(bool signedIn, std::int64_t unreadCount,
                                       std::int64_t noticeCount) {
    const auto previousUnread = lastUnreadCount_;
    const auto previousNotices = lastNoticeCount_;
    lastUnreadCount_ = unreadCount;
    lastNoticeCount_ = noticeCount;
    if (!signedIn || unreadCount <= 0)
        return false;
    const bool countGrew = !previousUnread || *previousUnread < unreadCount;
    const bool listGrew = previousNotices && *previousNotices < noticeCount;
    return countGrew || listGrew;
}

} // namespace corvalin::community
