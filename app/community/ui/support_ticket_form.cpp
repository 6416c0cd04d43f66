#include "community/ui/support_ticket_form.h"

#include "community/support_desk.h"
#include "community/support_rules.h"
#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/buttons.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shop::px;
using shop::qs;

QWidget* labelRow(const QString& text, QLabel* counter, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shop::plainLabel(text, row, 14, 600), 1);
    counter->setParent(row);
    layout->addWidget(counter);
    return row;
}

} // namespace

void showCounter(QLabel* counter, std::size_t length, std::size_t limit, std::size_t orangeFrom,
                 std::size_t redFrom) {
    counter->setText(QStringLiteral("%1/%2").arg(length).arg(limit));
    const auto& c = shell::themeOf(counter).colors();
    QColor colour = c.mutedText;
    switch (counterTone(length, orangeFrom, redFrom)) {
    case CounterTone::muted:
        break;
    case CounterTone::orange:
        colour = shop::argb(kCounterOrange);
        break;
    case CounterTone::red:
        colour = shop::argb(kCounterRed);
        break;
    }
    QPalette palette = counter->palette();
    palette.setColor(QPalette::WindowText, colour);
    counter->setPalette(palette);
}

SupportTicketForm::SupportTicketForm(SupportDesk& desk, QWidget* parent)
    : QWidget(parent), desk_(desk) {
    setObjectName(QStringLiteral("support-new-ticket-form"));
    const auto& t = shop::shopTexts(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    const int pad = px(scaleLength(16));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(scaleLength(8)));

    subjectCounter_ = shop::plainLabel({}, this, 12);
    subjectCounter_->setObjectName(QStringLiteral("support-subject-counter"));
    column->addWidget(labelRow(qs(t.subject()), subjectCounter_, body));
    subject_ = new QLineEdit(body);
    subject_->setObjectName(QStringLiteral("support-subject-field"));
    subject_->setMaxLength(static_cast<int>(SupportDesk::kSubjectMax));
    subject_->setPlaceholderText(qs(t.enterSubject()));
    column->addWidget(subject_);
    column->addSpacing(px(scaleLength(12)));

    contentCounter_ = shop::plainLabel({}, this, 12);
    contentCounter_->setObjectName(QStringLiteral("support-content-counter"));
    column->addWidget(labelRow(qs(t.message()), contentCounter_, body));
    content_ = new QPlainTextEdit(body);
    content_->setObjectName(QStringLiteral("support-content-field"));
    content_->setPlaceholderText(qs(t.describeIssueQuestionDetail()));
    const int line = content_->fontMetrics().lineSpacing();
    content_->setMinimumHeight(line * 5 + 12);
    content_->setMaximumHeight(line * 8 + 12);
    column->addWidget(content_);
    column->addSpacing(px(scaleLength(16)));

    QPointer<SupportDesk> owner(&desk_);
    QPointer<SupportTicketForm> self(this);
    send_ = new shell::BusyButton(
        qs(t.submitTicket()),
        [owner, self] {
            if (!owner || !self)
                return;
            platform::launch(owner,
                             owner->submitTicket(self->subject_->text().toStdString(),
                                                 self->content_->toPlainText().toStdString()));
        },
        false, QStringLiteral("send"), 52, body);
    send_->setObjectName(QStringLiteral("support-submit-button"));
    column->addWidget(send_);
    column->addSpacing(px(scaleLength(16)));

    auto* info = new shop::ThemedBox(
        {[](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.06); },
         {},
         [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.2); },
         1,
         shell::scaledCornerRadius(12)},
        body);
    info->setObjectName(QStringLiteral("support-response-time"));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(pad, pad, pad, pad);
    infoRow->setSpacing(px(scaleLength(12)));
    infoRow->addWidget(shop::iconLabel(QStringLiteral("info_outline"), info, 22), 0, Qt::AlignTop);
    auto* infoTexts = new QVBoxLayout();
    infoTexts->addWidget(shop::plainLabel(qs(t.responseTime()), info, 14, 600));
    auto* infoText = shop::plainLabel(qs(t.typicallyRespondWithin2448()), info, 13);
    infoText->setWordWrap(true);
    infoTexts->addWidget(infoText);
    infoRow->addLayout(infoTexts, 1);
    column->addWidget(info);
    column->addStretch();
    scroll->setWidget(body);

    connect(subject_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(subject_, &QLineEdit::returnPressed, content_, [this] { content_->setFocus(); });
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        QString text = content_->toPlainText();
        const int max = static_cast<int>(SupportDesk::kContentMax);
        if (text.size() > max) {
            const QSignalBlocker block(content_);
            text.truncate(max);
            content_->setPlainText(text);
            QTextCursor cursor = content_->textCursor();
            cursor.movePosition(QTextCursor::End);
            content_->setTextCursor(cursor);
        }
        refresh();
    });
    refresh();
}

void SupportTicketForm::refresh() {
    showCounter(subjectCounter_, static_cast<std::size_t>(subject_->text().size()),
                SupportDesk::kSubjectMax, 81, 0);
    showCounter(contentCounter_, static_cast<std::size_t>(content_->toPlainText().size()),
                SupportDesk::kContentMax, 901, 951);
    send_->setBusy(desk_.submitting());
}

void SupportTicketForm::clearFields() {
    shell::clearTextController(subject_);
    content_->clear();
}

} // namespace corvalin::community
