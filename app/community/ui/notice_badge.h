#pragma once

// The notice bell ("notice-bell-button") with the unread count ("notice-unread-badge", "99+"
// from 100), the first action of the dashboard, shop and profile headers. It keeps the count
// fresh (after its first frame, every 5 minutes while the app is in front, on resume) and
// asks the pop-up to show a new notice once per account. A tap opens "/notices", or "/login"
// when signed out.

#include <QWidget>

#include <memory>

namespace corvalin::platform {
class Timers;
}

namespace corvalin::community {

class NoticeBadgeState;
class NoticeSupportPort;

class NoticeBadge : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBadge(QWidget* parent = nullptr);
    ~NoticeBadge() override;

    // The timers every badge made from now on uses (tests pass virtual time); none: the
    // system's.
    static void setTimers(platform::Timers* timers);

    NoticeBadgeState& state() { return *state_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void bindPort();
    // What a build does: read the port, remember the values, show them.
    void rebuild();
    void onTap();
    void showPopupAfterFrame();

    std::unique_ptr<NoticeSupportPort> ownedPort_;
    NoticeSupportPort* port_ = nullptr;
    NoticeBadgeState* state_;
    QWidget* bell_;
    QWidget* count_;
    bool firstFrameDone_ = false;
    bool rebuildPending_ = false;
};

} // namespace corvalin::community
