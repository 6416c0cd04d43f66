#pragma once

// One notice badge's state without widgets: the values of its previous build (to tell when
// the unread count or the notice list grew), its 5-minute poll and its answer to the app's
// lifecycle. The poll pauses while the app is hidden or paused, so a hidden window makes no
// requests; coming back to the front refreshes at once (within the shared 60-second rule)
// and restarts the poll.

#include "platform/app_lifecycle.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace corvalin::community {

class NoticeSupportPort;

class NoticeBadgeState : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::minutes kPollEvery{5};

    // `lifecycle`: the app's lifecycle source (the process's one unless given).
    NoticeBadgeState(platform::Timers& timers, QObject* parent = nullptr,
                     platform::AppLifecycleSource* lifecycle = nullptr);
    ~NoticeBadgeState() override;

    // The port above the badge; may change when the badge moves in the tree.
    void setPort(NoticeSupportPort* port) { port_ = port; }
    NoticeSupportPort* port() const { return port_.data(); }

    // After the badge's first frame: one count request, whatever the 60-second rule says.
    void firstFrameRefresh();
    // The resume and poll refresh through the shared 60-second rule; true when it started a
    // request.
    bool refreshOnResume();
    // Run at every build with what the badge shows: true when the pop-up check should run
    // after this frame (the count or the list grew while signed in).
    bool onUnreadChanged(bool signedIn, std::int64_t unreadCount, std::int64_t noticeCount);

    bool pollRunning() const { return poll_.active(); }
    std::optional<std::int64_t> lastUnreadCount() const { return lastUnreadCount_; }
    std::optional<std::int64_t> lastNoticeCount() const { return lastNoticeCount_; }

private:
    void schedulePoll();
    void onLifecycleChange(platform::AppLifecycleState state);

    platform::Timers& timers_;
    QPointer<NoticeSupportPort> port_;
    platform::TimerHandle poll_;
    std::optional<std::int64_t> lastUnreadCount_;
    std::optional<std::int64_t> lastNoticeCount_;
};

} // namespace corvalin::community
