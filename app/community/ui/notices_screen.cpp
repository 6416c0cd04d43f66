#include "community/ui/notices_screen.h"

#include "community/ui/notice_support_paint.h"

#include "community/notice_support_port.h"
#include "community/ui/notice_card.h"
#include "community/ui/notice_composer.h"
#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

constexpr int kHeaderRow = 0, kGapRow = 1, kFirstNoticeRow = 2;

// The page's heading: a large title, a short gradient bar and the subtitle.
class NoticesHeading : public QWidget {
public:
    NoticesHeading(const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("notice-heading"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(scaleLength(6)));
        title_ = shop::plainLabel(title, this, 28, 800);
        QFont font = title_->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.45);
        title_->setFont(font);
        column->addWidget(title_);
        bar_ = new QWidget(this);
        bar_->setFixedSize(px(scaleLength(34)), px(scaleLength(3)));
        column->addWidget(bar_);
        subtitle_ = shop::plainLabel(subtitle, this, 14);
        subtitle_->setWordWrap(true);
        column->addWidget(subtitle_);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        tintText(title_, c.onSurface);
        tintText(subtitle_, withOpacity(c.onSurface, 0.6));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar = QRectF(bar_->geometry());
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, c.secondary);
        gradient.setColorAt(1, c.primary);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    }

private:
    QLabel* title_;
    QWidget* bar_;
    QLabel* subtitle_;
};

// The empty list: a bell in a tinted circle, "No notices" and the hint.
class EmptyNotices : public QWidget {
public:
    EmptyNotices(const QString& title, const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("notice-empty-state"));
        auto* column = new QVBoxLayout(this);
        const int pad = px(scaleLength(28));
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(0);
        bell_ = shop::iconLabel(QStringLiteral("notifications_none"), this, 26);
        bell_->setFixedSize(px(scaleLength(52)), px(scaleLength(52)));
        column->addWidget(bell_, 0, Qt::AlignHCenter);
        column->addSpacing(px(scaleLength(14)));
        title_ = shop::plainLabel(title, this, 18, 700);
        title_->setAlignment(Qt::AlignCenter);
        column->addWidget(title_);
        column->addSpacing(px(scaleLength(6)));
        text_ = shop::plainLabel(text, this, 13);
        text_->setAlignment(Qt::AlignCenter);
        text_->setWordWrap(true);
        column->addWidget(text_);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        tintText(bell_, withOpacity(c.primary, 0.72));
        tintText(title_, c.onSurface);
        tintText(text_, withOpacity(c.onSurface, 0.58));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = scaleLength(18);
        p.setBrush(withOpacity(c.surface, 0.78));
        p.setPen(QPen(withOpacity(c.primary, 0.12), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.primary, 0.08));
        p.drawEllipse(QRectF(bell_->geometry()));
    }

private:
    QLabel* bell_;
    QLabel* title_;
    QLabel* text_;
};

QToolButton* headerButton(const QString& icon, const QString& tip, const char* key,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(shell::materialIconFont(shell::scaleIconSize(24)));
    button->setText(icon);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, shell::themeOf(parent).colors().primary);
    button->setPalette(palette);
    return button;
}

} // namespace

NoticesScreen::NoticesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notices-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

NoticesScreen::~NoticesScreen() = default;

void NoticesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_)
        build();
    if (firstLoadStarted_ || port_ == nullptr)
        return;
    firstLoadStarted_ = true;
    // After the first frame, without a message when it fails.
    QTimer::singleShot(0, this, [this] { platform::launch(this, load(false)); });
}

void NoticesScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (built_ &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange)) {
        while (QLayoutItem* item = layout()->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        list_ = nullptr;
        build();
    }
}

void NoticesScreen::build() {
    built_ = true;
    shell::updateResponsiveMetrics(this);
    NoticeSupportPort* found = findNoticeSupportPort(this, ownedPort_);
    if (found != port_) {
        if (port_ != nullptr)
            disconnect(port_, nullptr, this, nullptr);
        port_ = found;
        if (port_ != nullptr)
            connect(port_, &NoticeSupportPort::changed, this, &NoticesScreen::scheduleRefresh);
    }
    const auto& t = shop::shopTexts(this);
    if (port_ == nullptr) {
        auto* holder = new QWidget();
        auto* centre = new QVBoxLayout(holder);
        auto* text = shop::plainLabel(qs(t.serviceUnavailable()), holder, 16, 600);
        text->setObjectName(QStringLiteral("notices-unavailable"));
        centre->addWidget(text, 0, Qt::AlignCenter);
        layout()->addWidget(new shell::PageFrame(holder, std::nullopt, this));
        return;
    }
    shown_ = read();
    const int edge = px(shell::ResponsiveMetrics::pageEdgePadding());
    list_ =
        new shell::LazyList([this](int index, QWidget* parent) { return buildRow(index, parent); },
                            0, QMargins(edge, edge, edge, edge));
    list_->setObjectName(QStringLiteral("notice-list"));
    auto* pull = new shell::PullToRefresh(
        list_, [this]() -> QCoro::Task<> { return load(true); }, QStringLiteral("assets/logo.png"));
    auto* frame = new shell::PageFrame(pull, std::nullopt, this);
    frame->setObjectName(QStringLiteral("notices-page"));
    layout()->addWidget(frame);
    refreshNow();
}

NoticesScreen::Snapshot NoticesScreen::read() const {
    // Each value is read in turn; one that fails leaves it and the later ones at their
    // defaults.
    Snapshot snapshot;
    if (port_ == nullptr)
        return snapshot;
    try {
        const Json notices = port_->notices();
        snapshot.notices = notices.is_array() ? notices : Json::array();
        snapshot.unread = port_->unreadNoticeCount();
        snapshot.loading = port_->noticesLoading();
        snapshot.admin = port_->isAdmin();
    } catch (...) {
    }
    return snapshot;
}

void NoticesScreen::scheduleRefresh() {
    // Coalesced, and never inside the notifier's stack (a tapped button may be rebuilt).
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refreshNow();
    });
}

void NoticesScreen::refreshNow() {
    if (list_ == nullptr)
        return;
    shown_ = read();
    const int notices = static_cast<int>(shown_.notices.size());
    list_->setItemCount(kFirstNoticeRow + std::max(notices, 1));
}

QWidget* NoticesScreen::buildRow(int index, QWidget* parent) {
    if (index == kHeaderRow)
        return buildHeader(parent);
    if (index == kGapRow) {
        auto* gap = new QWidget(parent);
        gap->setFixedHeight(px(shell::ResponsiveMetrics::pageEdgePadding()));
        return gap;
    }
    const int at = index - kFirstNoticeRow;
    if (!shown_.notices.empty()) {
        // The card with 12 of space below it.
        auto* item = new QWidget(parent);
        auto* column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, px(scaleLength(12)));
        const Json notice = shown_.notices.at(static_cast<std::size_t>(at));
        QPointer<NoticesScreen> self(this);
        column->addWidget(new NoticeCard(
            notice,
            [self, notice] {
                if (self)
                    platform::launch(self, self->markRead(notice));
            },
            item));
        return item;
    }
    if (shown_.loading) {
        auto* holder = new QWidget(parent);
        holder->setObjectName(QStringLiteral("notice-loading"));
        auto* column = new QVBoxLayout(holder);
        const int space = px(scaleLength(80));
        column->setContentsMargins(0, space, 0, space);
        column->addWidget(new shell::LoadingSpinner(24, std::nullopt, 2.5, holder), 0,
                          Qt::AlignCenter);
        return holder;
    }
    return buildEmptyState(parent);
}

QWidget* NoticesScreen::buildHeader(QWidget* parent) {
    const auto& t = shop::shopTexts(this);
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("notice-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* back =
        headerButton(QStringLiteral("arrow_back"), tr("Back"), "notice-back-button", header);
    QPalette palette = back->palette();
    palette.setColor(QPalette::ButtonText, shell::themeOf(this).colors().onSurface);
    back->setPalette(palette);
    connect(back, &QToolButton::clicked, this, [this] { shell::popRoute(this); });
    row->addWidget(back, 0, Qt::AlignTop);
    row->addSpacing(px(scaleLength(4)));
    row->addWidget(new NoticesHeading(qs(t.notice()), qs(t.announcementsFromTeam()), header), 1);
    if (shown_.admin) {
        auto* compose = headerButton(QStringLiteral("add_alert"), qs(t.newNotice()),
                                     "notice-compose-button", header);
        connect(compose, &QToolButton::clicked, this,
                [this] { platform::launch(this, composeNotice()); });
        row->addWidget(compose, 0, Qt::AlignTop);
    }
    if (shown_.unread > 0) {
        auto* markAll = headerButton(QStringLiteral("done_all"), qs(t.markAllAsRead()),
                                     "notice-mark-all-read", header);
        connect(markAll, &QToolButton::clicked, this,
                [this] { platform::launch(this, markAllRead()); });
        row->addWidget(markAll, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* NoticesScreen::buildEmptyState(QWidget* parent) {
    const auto& t = shop::shopTexts(this);
    return new EmptyNotices(qs(t.noNotices()), qs(t.newCompanyAnnouncementsAppearHere()), parent);
}

QCoro::Task<> NoticesScreen::load(bool showError) {
    platform::OwnerGuard guard(this);
    bool loaded = false;
    try {
        if (port_ != nullptr)
            loaded = co_await guard(port_->loadNotices());
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        loaded = false;
    }
    if (!loaded && showError)
        shell::showErrorMessage(this, std::string(shop::shopTexts(this).unableToRefreshNotices()));
}

QCoro::Task<> NoticesScreen::markRead(Json notice) {
    if (notice.contains("is_read") && notice["is_read"] == Json(true))
        co_return;
    const auto id = notice.find("id");
    if (port_ == nullptr || id == notice.end() || !id->is_string())
        co_return;
    try {
        co_await port_->markNoticeRead(id->get<std::string>());
    } catch (...) {
        // A failed mark is silent: the card stays unread and can be tapped again.
    }
}

QCoro::Task<> NoticesScreen::markAllRead() {
    platform::OwnerGuard guard(this);
    try {
        if (port_ != nullptr)
            co_await guard(port_->markAllNoticesRead());
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        shell::showErrorMessage(this, std::string(shop::shopTexts(this).unableToRefreshNotices()));
    }
}

QCoro::Task<> NoticesScreen::composeNotice() {
    platform::OwnerGuard guard(this);
    const auto& t = shop::shopTexts(this);
    const std::string sent(t.noticeSentToAllUsers());
    const std::string failed(t.unableToSendNotice());
    auto pair = co_await guard(openNoticeComposer(this));
    if (!pair || port_ == nullptr)
        co_return;
    bool published = false;
    try {
        published = co_await guard(port_->publishNotice(pair->first, pair->second));
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        published = false;
    }
    if (published)
        shell::showSuccessMessage(this, sent);
    else
        shell::showErrorMessage(this, failed);
}

} // namespace corvalin::community
