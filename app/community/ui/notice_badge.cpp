/*
 * Shows a bell with an unread count and opens the notices or login route on a tap. The data comes
 * from a NoticeSupportPort looked up from the badge's place in the widget tree; bindPort attaches
 * to it, and its change signal leads to rebuild, which reads the port afresh and updates bell,
 * pill and accessibility texts. rebuild also reports the counts to NoticeBadgeState, whose answer
 * decides whether a popup for unseen notices follows. Work that could re-enter or outlive the
 * badge is put off with zero timers and guarded by QPointer.
 */
#include "community/ui/notice_badge.h"

#include "community/notice_badge_state.h"
#include "community/notice_popup.h"
#include "community/notice_rules.h"
#include "community/notice_support_port.h"
#include "community/ui/notice_popup_dialog.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;

// Shared by all badges and not owned. It is read only while a badge is being constructed, so
// setTimers has to come first; badges that already exist keep the timers they were given.
platform::Timers* gTimers = nullptr;

platform::Timers& badgeTimers() {
    return gTimers != nullptr ? *gTimers : platform::systemTimers();
}

// The round bell: surface at 78 % ringed in the primary colour at 16 %; a filled bell in the
// primary colour while there are unread notices, else an outlined one.
class BellButton : public QAbstractButton {
public:
    explicit BellButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("notice-bell-button"));
        setCursor(Qt::PointingHandCursor);
        shell::followTheme(this);
    }
    void setUnread(bool unread) {
        // rebuild calls this on every refresh, so the check avoids repainting when the state is
        // the same.
        if (unread_ != unread) {
            unread_ = unread;
            update();
        }
    }
    bool unread() const { return unread_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half the pen width of 1, which keeps the whole ring inside the widget
        // instead of clipping its outer half.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withOpacity(c.surface, 0.78));
        p.setPen(QPen(withOpacity(c.primary, 0.16), 1));
        p.drawEllipse(box);
        p.setFont(shell::materialIconFont(shell::scaleIconSize(20)));
        p.setPen(unread_ ? c.primary : withOpacity(c.onSurface, 0.62));
        // The strings are glyph names: the icon font draws each as a single symbol, so they must
        // not be translated.
        p.drawText(rect(), Qt::AlignCenter,
                   unread_ ? QStringLiteral("notifications")
                           : QStringLiteral("notifications_none"));
    }

private:
    bool unread_ = false;
};

// The count pill: the error colour ringed by the surface colour, the count in on-error.
class CountBadge : public QLabel {
public:
    explicit CountBadge(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("notice-unread-badge"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(shell::sizedFont(this, shell::ResponsiveMetrics::scaledTextSize(9, 1.0), 800));
        // The pill overlaps the bell, so without this a tap on the number would not reach the
        // button below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half the 1.5 pen width again, so the ring is not cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setBrush(c.error);
        p.setPen(QPen(c.surface, 1.5));
        // The cap at half the height keeps the ends round on a small pill: at 18 high the box is
        // 16.5, so the radius is 8.25 and not 10.
        const double r = std::min(scaleLength(10), box.height() / 2);
        p.drawRoundedRect(box, r, r);
        p.setPen(c.onError);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

void NoticeBadge::setTimers(platform::Timers* timers) {
    gTimers = timers;
}

NoticeBadge::NoticeBadge(QWidget* parent)
    : QWidget(parent), state_(new NoticeBadgeState(badgeTimers(), this)),
      bell_(new BellButton(this)), count_(new CountBadge(this)) {
    setObjectName(QStringLiteral("notice-badge"));
    // Comes before the lengths below are scaled, so that they are computed from refreshed metrics.
    shell::updateResponsiveMetrics(this);
    const int side = px(scaleLength(40));
    const int overhang = px(scaleLength(3));
    setFixedSize(side + overhang, side + overhang);
    // The bell sits at the lower left and leaves a strip at the top and right for the pill.
    // Unscaled, that is a 40 bell inside a 43 square.
    bell_->setGeometry(0, overhang, side, side);
    connect(static_cast<BellButton*>(bell_), &QAbstractButton::clicked, this, &NoticeBadge::onTap);
    count_->hide();
    // The port has to be bound before rebuild, which would otherwise show a signed-out state with
    // no notices.
    bindPort();
    rebuild();
}

NoticeBadge::~NoticeBadge() = default;

QSize NoticeBadge::sizeHint() const {
    return size();
}

void NoticeBadge::bindPort() {
    NoticeSupportPort* found = findNoticeSupportPort(this, ownedPort_);
    // Returning for an unchanged port also prevents a second connection to it, so repeated calls
    // are harmless.
    if (found == port_)
        return;
    if (port_ != nullptr)
        disconnect(port_, nullptr, this, nullptr);
    port_ = found;
    state_->setPort(port_);
    if (port_ != nullptr) {
        // Coalesced: a burst of notifications rebuilds once, never inside the caller's stack.
        connect(port_, &NoticeSupportPort::changed, this, [this] {
            if (rebuildPending_)
                return;
            rebuildPending_ = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before rebuilding, so a change signalled during the rebuild schedules
                // another one instead of being lost.
                rebuildPending_ = false;
                rebuild();
            });
        });
    }
}

void NoticeBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Under a new parent the search may find a different port, so the binding is looked up again.
    // A language change needs only new texts.
    if (event->type() == QEvent::ParentChange) {
        bindPort();
        rebuild();
    } else if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
}

void NoticeBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows are ignored, so the first refresh is requested once per badge. The zero timer
    // lets the show event finish before it runs.
    if (firstFrameDone_)
        return;
    firstFrameDone_ = true;
    QTimer::singleShot(0, this, [this] { state_->firstFrameRefresh(); });
}

void NoticeBadge::rebuild() {
    bool signedIn = false;
    std::int64_t unread = 0, notices = 0;
    // A port call that throws must not escape into the event loop. Values read before the throw
    // are kept: if notices() fails, the sign-in state and unread count still apply and the notice
    // count stays 0.
    try {
        if (port_ != nullptr) {
            signedIn = port_->isAuthenticated();
            unread = port_->unreadNoticeCount();
            const Json list = port_->notices();
            notices = list.is_array() ? static_cast<std::int64_t>(list.size()) : 0;
        }
    } catch (...) {
    }
    if (state_->onUnreadChanged(signedIn, unread, notices))
        showPopupAfterFrame();
    const auto& t = shop::shopTexts(this);
    const QString label = shop::qs(t.notice());
    bell_->setToolTip(label);
    bell_->setAccessibleName(label);
    // Screen readers get the plain number here, while the pill shows the text from
    // noticeBadgeText. With nothing unread the description is emptied, so an old count does not
    // linger.
    bell_->setAccessibleDescription(unread >= 1 ? QString::number(unread) : QString());
    static_cast<BellButton*>(bell_)->setUnread(unread >= 1);
    auto* badge = static_cast<CountBadge*>(count_);
    if (unread >= 1) {
        badge->setText(QString::fromStdString(noticeBadgeText(unread)));
        const int minSide = px(scaleLength(18));
        // The pill is never narrower than it is high. With unscaled lengths, a text 6 wide gives
        // 14 and is raised to 18, while one 14 wide gives 22.
        const int width = std::max(minSide, badge->fontMetrics().horizontalAdvance(badge->text()) +
                                                px(scaleLength(8)));
        // Anchored to the right edge, so a longer number grows to the left over the bell.
        badge->setGeometry(this->width() - width, 0, width, minSide);
        badge->show();
        badge->raise();
    } else {
        badge->hide();
    }
}

void NoticeBadge::onTap() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    // The sign-in state is asked for at the moment of the tap, not taken from the last rebuild.
    // Having no port counts as signed out and leads to the login route.
    const bool signedIn = port_ != nullptr && port_->isAuthenticated();
    if (signedIn)
        shell::pushTo(this, "/notices");
    else
        shell::navigateTo(this, "/login");
}

void NoticeBadge::showPopupAfterFrame() {
    QPointer<NoticeBadge> self(this);
    QTimer::singleShot(0, this, [self] {
        // The port may have been unbound between scheduling and this call, so it is tested again
        // before use.
        if (!self || self->port_ == nullptr)
            return;
        QPointer<QObject> context(self.data());
        auto opener = [self](const Json& newest, std::int64_t more) {
            // The opener may run after the badge has been destroyed; the null pointer then stands
            // for no popup opened.
            if (!self)
                return std::shared_ptr<platform::OneShot<bool>>();
            // The popup gets only the newest notice, wrapped in an array of one, with the number
            // of further ones passed separately. Its callback checks the badge again, since the
            // badge may go while the popup is open.
            return openNoticePopup(self, Json::array({newest}), more, [self] {
                if (self)
                    shell::pushTo(self, "/notices");
            });
        };
        platform::launch(self, showUnseenNotices(context, self->port_, opener));
    });
}

} // namespace corvalin::community
