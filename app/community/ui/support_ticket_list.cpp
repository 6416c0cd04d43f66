#include "community/ui/support_ticket_list.h"

#include "community/ui/notice_support_paint.h"

#include "community/support_desk.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

// The small unread dot before the subject.
class UnreadDot : public QWidget {
public:
    explicit UnreadDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(px(scaleLength(8)), px(scaleLength(8)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shell::themeOf(this).colors().primary);
        p.drawEllipse(QRectF(rect()));
    }
};

// A pull's reload; the captured pointer travels into the coroutine's own frame.
QCoro::Task<> reloadTickets(QPointer<SupportDesk> desk) {
    if (desk)
        co_await desk->loadTickets();
}

} // namespace

TicketStatusChip::TicketStatusChip(const std::string& status, QWidget* parent)
    : QWidget(parent), colour_(shop::argb(ticketStatusColor(status).argb)) {
    setObjectName(QStringLiteral("support-status-chip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(scaleLength(8)), px(scaleLength(4)), px(scaleLength(8)),
                            px(scaleLength(4)));
    row->setSpacing(px(scaleLength(4)));
    auto* icon = shop::iconLabel(QString::fromLatin1(ticketStatusColor(status).icon), this, 14);
    row->addWidget(icon);
    auto* label =
        shop::plainLabel(qs(ticketStatusLabel(status, shop::shopTexts(parent))), this, 12, 600);
    label->setObjectName(QStringLiteral("support-status-label"));
    row->addWidget(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TicketStatusChip::paintEvent(QPaintEvent*) {
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        tintText(label, colour_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colour_, 0.10));
    p.drawRoundedRect(QRectF(rect()), scaleLength(8), scaleLength(8));
}

TicketCard::TicketCard(const Json& ticket, bool unread, std::function<void()> onOpen,
                       QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
    const QString id = jsonText(ticket, "id");
    setObjectName(QStringLiteral("support-ticket-card-") + id);
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
    const auto& t = shop::shopTexts(parent);
    auto* column = new QVBoxLayout(this);
    const int pad = px(scaleLength(16));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(scaleLength(8)));

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    if (unread) {
        auto* dot = new UnreadDot(this);
        dot->setObjectName(QStringLiteral("support-ticket-unread-") + id);
        top->addWidget(dot, 0, Qt::AlignVCenter);
        top->addSpacing(px(scaleLength(8)));
    }
    auto* names = new QVBoxLayout();
    names->setSpacing(px(scaleLength(2)));
    auto* subject = shop::plainLabel(platform::shownOutsideText(jsonText(ticket, "subject")), this,
                                     16, unread ? 700 : 600);
    subject->setObjectName(QStringLiteral("support-ticket-subject"));
    subject->setMinimumWidth(1);
    names->addWidget(subject);
    auto* number = shop::plainLabel(QStringLiteral("#") + platform::shownOutsideText(id), this, 12);
    muted_.push_back({number, 0.6});
    names->addWidget(number);
    top->addLayout(names, 1);
    top->addWidget(new TicketStatusChip(ticketStatusText(ticket), this), 0, Qt::AlignTop);
    column->addLayout(top);

    auto* preview = shop::plainLabel(
        platform::shownOutsideText(stripDeviceFooter(jsonText(ticket, "content").toStdString())),
        this, 14);
    preview->setObjectName(QStringLiteral("support-ticket-preview"));
    preview->setWordWrap(true);
    // At most two lines.
    preview->setMaximumHeight(preview->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(preview);

    auto* dateRow = new QHBoxLayout();
    dateRow->setSpacing(px(scaleLength(4)));
    auto* clock = shop::iconLabel(QStringLiteral("schedule"), this, 14);
    muted_.push_back({clock, 0.5});
    dateRow->addWidget(clock);
    const auto created = ticket.find("created_at");
    const std::optional<std::string> createdText =
        created != ticket.end() && created->is_string()
            ? std::optional<std::string>(created->get<std::string>())
            : std::nullopt;
    auto* date = shop::plainLabel(qs(formatTicketDate(createdText, t)), this, 12);
    date->setObjectName(QStringLiteral("support-ticket-date"));
    muted_.push_back({date, 0.5});
    dateRow->addWidget(date);
    dateRow->addStretch();
    column->addLayout(dateRow);
    // The subject is cut to one line with an ellipsis at layout time.
    subject->setText(subject->fontMetrics().elidedText(subject->text(), Qt::ElideRight, 2000));
}

int TicketCard::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

void TicketCard::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    for (auto& [label, opacity] : muted_)
        tintText(label, withOpacity(c.onSurface, opacity));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
    shell::paintSoftShadow(p, box, scaleLength(12), c.shadow, 4, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(box, scaleLength(12), scaleLength(12));
}

void TicketCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (onOpen_)
        onOpen_();
}

SupportTicketList::SupportTicketList(SupportDesk& desk, std::function<void()> onNewTicket,
                                     QWidget* parent)
    : QWidget(parent), desk_(desk), onNewTicket_(std::move(onNewTicket)) {
    const auto& t = shop::shopTexts(parent);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    spinner_ = centredSpinner(this, "support-list-loading");
    stack->addWidget(spinner_);

    const int gap = px(scaleLength(12));
    list_ = new shell::LazyList(
        [this, gap](int index, QWidget* rowParent) -> QWidget* {
            auto* row = new QWidget(rowParent);
            auto* column = new QVBoxLayout(row);
            column->setContentsMargins(0, 0, 0, gap);
            const Json ticket = shown_.at(static_cast<std::size_t>(index));
            QPointer<SupportDesk> owner(&desk_);
            column->addWidget(new TicketCard(
                ticket, hasUnreadAdminReply(ticket, seen_),
                [owner, ticket] {
                    if (owner)
                        owner->openTicketView(ticket);
                },
                row));
            return row;
        },
        0, QMargins(gap, gap, gap, gap));
    list_->setObjectName(QStringLiteral("support-ticket-list"));
    QPointer<SupportDesk> owner(&desk_);
    listFrame_ = new shell::PullToRefresh(
        list_, [owner]() { return reloadTickets(owner); }, QStringLiteral("assets/logo.png"));
    listFrame_->setParent(this);
    stack->addWidget(listFrame_);

    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("support-empty-state"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* headset = shop::iconLabel(QStringLiteral("headset_mic"), empty, 64);
    tintText(headset, withOpacity(shell::themeOf(parent).colors().onSurface, 0.3));
    emptyColumn->addWidget(headset, 0, Qt::AlignHCenter);
    auto* title = shop::plainLabel(qs(t.noTicketsYet()), empty, 18, 600);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = shop::plainLabel(qs(t.createTicketGetHelp()), empty, 14);
    emptyColumn->addWidget(hint, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(px(scaleLength(16)));
    auto* create = new shop::ShopButton(
        qs(t.newTicket()), QStringLiteral("add"), shop::ShopButton::Style::filled, {},
        [this] {
            if (onNewTicket_)
                onNewTicket_();
        },
        empty);
    create->setObjectName(QStringLiteral("support-empty-new-ticket"));
    emptyColumn->addWidget(create, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    empty_ = empty;
    stack->addWidget(empty_);
    refresh();
}

void SupportTicketList::refresh() {
    const bool loading = desk_.loadingList();
    const bool any = !desk_.tickets().empty();
    spinner_->setVisible(loading);
    listFrame_->setVisible(!loading && any);
    empty_->setVisible(!loading && !any);
    // The seen times are read once per build of the list.
    const SeenTimes seen = desk_.ticketSeenTimes();
    if (shown_ != desk_.tickets() || seen != seen_ ||
        list_->itemCount() != static_cast<int>(shown_.size())) {
        shown_ = desk_.tickets();
        seen_ = seen;
        list_->setItemCount(static_cast<int>(shown_.size()));
    }
}

} // namespace corvalin::community
