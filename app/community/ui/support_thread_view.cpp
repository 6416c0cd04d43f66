#include "community/ui/support_thread_view.h"

#include "community/ui/notice_support_paint.h"

#include "community/support_desk.h"
#include "community/support_rules.h"
#include "community/ui/support_ticket_form.h"
#include "community/ui/support_ticket_list.h"
#include "platform/coroutines.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

// One message: a bubble (the user's at the right on a primary tint, the support side's at
// the left on the surface) with its sender line and text, and its time below. It lays out
// and paints its texts itself, so a long conversation builds its rows cheaply.
class MessageBubble : public QWidget {
public:
    MessageBubble(const Json& message, int index, QWidget* parent)
        : QWidget(parent), user_(isUserMessage(message)) {
        setObjectName(QStringLiteral("support-message-%1").arg(index));
        setProperty("side", user_ ? "user" : "support");
        const auto& t = shop::shopTexts(parent);
        name_ = qs(user_ ? t.you() : t.support());
        setProperty("text", jsonText(message, "txt"));
        text_ = platform::shownOutsideText(jsonText(message, "txt"));
        time_ = qs(formatMessageTime(jsonString(message, "time"), t));
        nameFont_ = shell::sizedFont(this, shell::scaleFontSize(12), 600);
        textFont_ = shell::sizedFont(this, shell::scaleFontSize(14));
        timeFont_ = shell::sizedFont(this, shell::scaleFontSize(11));
        iconFont_ = shell::materialIconFont(shell::scaleIconSize(14));
        pad_ = scaleLength(12);
        shell::followTheme(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return px(measure(width).total); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        const Geometry g = measure(width());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The user's bubbles sit at the end of the line and the support's at its start, so
        // both sides change places in right-to-left languages, and the texts start at the
        // right there.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const bool onRight = user_ != rightToLeft;
        const double left = onRight ? width() - g.bubbleWidth : 0;
        const QRectF box(left + 0.5, 0.5, g.bubbleWidth - 1, g.bubbleHeight - 1);
        const double r = scaleLength(16);
        const shell::CornerRadii radii =
            onRight ? shell::CornerRadii{r, r, 0, r} : shell::CornerRadii{r, r, r, 0};
        const QPainterPath path = shell::roundedPath(box, radii);
        p.fillPath(path, user_ ? withOpacity(c.primary, 0.10) : c.surface);
        p.setPen(QPen(user_ ? withOpacity(c.primary, 0.30) : withOpacity(c.outline, 0.2), 1));
        p.drawPath(path);
        p.setPen(c.onSurface);
        const double x = left + pad_;
        const double gap = scaleLength(4);
        const double nameWidth = g.bubbleWidth - 2 * pad_ - g.iconWidth - gap;
        const double iconX = rightToLeft ? left + g.bubbleWidth - pad_ - g.iconWidth : x;
        const double nameX = rightToLeft ? x : x + g.iconWidth + gap;
        const Qt::Alignment start =
            Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(iconFont_);
        const QString icon = user_ ? QStringLiteral("person") : QStringLiteral("headset_mic");
        p.drawText(QRectF(iconX, pad_, g.iconWidth, g.nameHeight), Qt::AlignVCenter, icon);
        p.setFont(nameFont_);
        p.drawText(QRectF(nameX, pad_, nameWidth, g.nameHeight), start | Qt::AlignVCenter, name_);
        p.setFont(textFont_);
        p.drawText(QRectF(x, pad_ + g.nameHeight + scaleLength(4), g.textWidth, g.textHeight),
                   start | Qt::TextWordWrap, text_);
        p.setFont(timeFont_);
        p.setPen(withOpacity(c.onSurface, 0.4));
        const QRectF timeBox(0, g.bubbleHeight + scaleLength(4), width(), g.timeHeight);
        p.drawText(timeBox, Qt::AlignAbsolute | (onRight ? Qt::AlignRight : Qt::AlignLeft), time_);
    }

private:
    struct Geometry {
        double bubbleWidth = 0, bubbleHeight = 0, textWidth = 0, textHeight = 0;
        double nameHeight = 0, iconWidth = 0, timeHeight = 0, total = 0;
    };
    Geometry measure(int width) const {
        Geometry g;
        const double maxBubble = std::max(80.0, width * 0.75);
        const double inner = maxBubble - 2 * pad_;
        const QFontMetricsF textMetrics(textFont_), nameMetrics(nameFont_);
        const QRectF text =
            textMetrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, text_);
        g.iconWidth = QFontMetricsF(iconFont_).height();
        g.nameHeight = std::max(nameMetrics.height(), g.iconWidth);
        const double nameWidth =
            g.iconWidth + scaleLength(4) + nameMetrics.horizontalAdvance(name_);
        g.textWidth = std::min(inner, std::max(text.width(), nameWidth) + 1);
        g.textHeight = std::max(text.height(), textMetrics.height());
        g.bubbleWidth = g.textWidth + 2 * pad_;
        g.bubbleHeight = pad_ + g.nameHeight + scaleLength(4) + g.textHeight + pad_;
        g.timeHeight = QFontMetricsF(timeFont_).height();
        g.total = g.bubbleHeight + scaleLength(4) + g.timeHeight + scaleLength(12);
        return g;
    }

    bool user_;
    QString name_, text_, time_;
    QFont nameFont_, textFont_, timeFont_, iconFont_;
    double pad_;
};

// The status line: the status chip and the ticket's date on a primary tint.
class StatusLine : public QWidget {
public:
    StatusLine(const Json& ticket, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("support-status-line"));
        auto* row = new QHBoxLayout(this);
        const int pad = px(scaleLength(12));
        row->setContentsMargins(pad, px(scaleLength(8)), pad, px(scaleLength(8)));
        row->addWidget(new TicketStatusChip(ticketStatusText(ticket), this));
        row->addStretch();
        date_ = shop::plainLabel(
            qs(formatTicketDate(jsonString(ticket, "created_at"), shop::shopTexts(parent))), this,
            12);
        date_->setObjectName(QStringLiteral("support-status-date"));
        row->addWidget(date_);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        tintText(date_, withOpacity(c.onSurface, 0.5));
        QPainter(this).fillRect(rect(), withOpacity(c.primary, 0.06));
    }

private:
    QLabel* date_;
};

// The 48 x 48 send tile: primary with a white paper plane, grey with a spinner while busy.
class SendButton : public QAbstractButton {
public:
    explicit SendButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("support-send-button"));
        setFixedSize(px(scaleLength(48)), px(scaleLength(48)));
        setCursor(Qt::PointingHandCursor);
        spinner_ = new shell::LoadingSpinner(16, QColor(Qt::white), 2, this);
        spinner_->setGeometry(rect());
        spinner_->hide();
        shell::followTheme(this);
    }
    void setBusy(bool busy) {
        busy_ = busy;
        setEnabled(!busy);
        spinner_->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(busy_ ? shop::argb(0xFF9E9E9E) : shell::themeOf(this).colors().primary);
        p.drawRoundedRect(QRectF(rect()), scaleLength(12), scaleLength(12));
        if (busy_)
            return;
        p.setPen(Qt::white);
        p.setFont(shell::materialIconFont(shell::scaleIconSize(22)));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("send"));
    }

private:
    bool busy_ = false;
    shell::LoadingSpinner* spinner_;
};

} // namespace

SupportThreadView::SupportThreadView(SupportDesk& desk, QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("support-ticket-view"));
    const auto& t = shop::shopTexts(parent);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    loading_ = centredSpinner(this, "support-thread-loading");
    stack->addWidget(loading_);

    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int pad = px(scaleLength(12));
    thread_ = new shell::LazyList(
        [this](int index, QWidget* rowParent) -> QWidget* {
            return new MessageBubble(shownMessages_.at(static_cast<std::size_t>(index)), index,
                                     rowParent);
        },
        0, QMargins(pad, pad, pad, pad), body_);
    thread_->setObjectName(QStringLiteral("support-thread"));
    column->addWidget(thread_, 1);

    auto* bar = new QWidget(body_);
    bar->setObjectName(QStringLiteral("support-reply-bar"));
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(pad, px(scaleLength(4)), pad, pad);
    barColumn->setSpacing(px(scaleLength(4)));
    counter_ = shop::plainLabel({}, bar, 12);
    counter_->setObjectName(QStringLiteral("support-reply-counter"));
    barColumn->addWidget(counter_, 0, Qt::AlignRight);
    auto* row = new QHBoxLayout();
    row->setSpacing(px(scaleLength(8)));
    reply_ = new QPlainTextEdit(bar);
    reply_->setObjectName(QStringLiteral("support-reply-field"));
    reply_->setPlaceholderText(qs(t.typeYourMessage()));
    reply_->setFixedHeight(reply_->fontMetrics().lineSpacing() + 14);
    reply_->installEventFilter(this);
    row->addWidget(reply_, 1);
    auto* sendButton = new SendButton(bar);
    sendButton_ = sendButton;
    connect(sendButton, &QAbstractButton::clicked, this, [this] { send(); });
    row->addWidget(sendButton, 0, Qt::AlignBottom);
    barColumn->addLayout(row);
    column->addWidget(bar);
    stack->addWidget(body_);

    connect(reply_, &QPlainTextEdit::textChanged, this, [this] {
        QString text = reply_->toPlainText();
        const int max = static_cast<int>(SupportDesk::kReplyMax);
        if (text.size() > max) {
            const QSignalBlocker block(reply_);
            text.truncate(max);
            reply_->setPlainText(text);
            QTextCursor cursor = reply_->textCursor();
            cursor.movePosition(QTextCursor::End);
            reply_->setTextCursor(cursor);
        }
        refreshReplyBar();
    });
    refresh();
}

void SupportThreadView::refresh() {
    loading_->setVisible(desk_.loadingThread());
    body_->setVisible(!desk_.loadingThread());
    const Json ticket = desk_.openTicket().value_or(Json());
    if (ticket != shownTicket_ || statusLine_ == nullptr) {
        shownTicket_ = ticket;
        if (statusLine_ != nullptr) {
            statusLine_->hide();
            statusLine_->deleteLater();
        }
        statusLine_ = new StatusLine(ticket, body_);
        static_cast<QVBoxLayout*>(body_->layout())->insertWidget(0, statusLine_);
    }
    if (desk_.messages() != shownMessages_) {
        shownMessages_ = desk_.messages();
        thread_->setItemCount(static_cast<int>(shownMessages_.size()));
    }
    refreshReplyBar();
}

void SupportThreadView::refreshReplyBar() {
    // One line high, growing to three before it scrolls.
    const int lines = std::clamp(reply_->document()->lineCount(), 1, 3);
    reply_->setFixedHeight(reply_->fontMetrics().lineSpacing() * lines + 14);
    const auto length = static_cast<std::size_t>(reply_->toPlainText().size());
    counter_->setVisible(length > 0);
    showCounter(counter_, length, SupportDesk::kReplyMax, 451, 481);
    static_cast<SendButton*>(sendButton_)->setBusy(desk_.sendingReply());
}

void SupportThreadView::clearReply() {
    reply_->clear();
}

void SupportThreadView::scrollToEnd() {
    QPointer<shell::LazyList> list(thread_);
    QTimer::singleShot(0, this, [list] {
        if (!list)
            return;
        // Rows are measured as they come into view; a second step reaches the true end.
        for (int pass = 0; pass < 3; ++pass)
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    });
}

void SupportThreadView::send() {
    QPointer<SupportDesk> owner(&desk_);
    if (owner)
        platform::launch(owner, owner->sendReply(reply_->toPlainText().toStdString()));
}

bool SupportThreadView::eventFilter(QObject* watched, QEvent* event) {
    // The keyboard's action key sends; Shift+Enter starts a new line.
    if (watched == reply_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            if (!desk_.sendingReply())
                send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalin::community
