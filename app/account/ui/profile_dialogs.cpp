/*
 * Provides what the profile page's actions open. LogoutDialog covers its window with a barrier,
 * centres a card on it and follows the window's resizes; cancelling in any form goes through
 * dismiss, while confirming is left to the caller's callback. Legal documents take another path:
 * showLegalDocument waits for the entry, picks the title, icon and text, and hands them to
 * showLegalTextSheet, which puts the text in a scrolling label and waits on the sheet. The rating
 * dialog is passed on to the community area.
 */
#include "account/ui/profile_dialogs.h"

#include "account/profile_controller.h"
#include "account/ui/profile_ui_helpers.h"
#include "community/ui/rating_dialog.h"
#include "platform/coroutines.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/line_height_text.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalin::account {

using shell::scaleLength;

QColor logoutRed() {
    QColor red(0xF4, 0x43, 0x36);
    red.setAlphaF(0.8f);
    return red;
}

namespace {

// A button of the logout card, red when filled and plain text otherwise. Clicks and keys are
// handled by QAbstractButton, so only size and painting are done here.
class DialogButton : public QAbstractButton {
public:
    DialogButton(const QString& label, bool filled, QWidget* parent)
        : QAbstractButton(parent), filled_(filled) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(px(scaleLength(40)));
        setFont(shell::sizedFont(this, shell::scaleFontSize(14), 600));
    }
    QSize sizeHint() const override {
        // The label is painted centred, so the 32 extra scaled pixels become 16 on each side; the
        // height is the one fixed in the constructor.
        return {fontMetrics().horizontalAdvance(text()) + px(scaleLength(32)), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (filled_) {
            p.setPen(Qt::NoPen);
            p.setBrush(logoutRed());
            p.drawRoundedRect(QRectF(rect()), scaleLength(10), scaleLength(10));
            p.setPen(Qt::white);
        } else {
            p.setPen(shell::withOpacity(colors.onSurface, 0.7));
        }
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool filled_;
};

class DialogCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.dialogSurface);
        p.drawRoundedRect(QRectF(rect()), scaleLength(16), scaleLength(16));
        // Coloured while painting, so the labels take the colours of the theme in force. The icon
        // is left out by its object name to keep its red; renaming it in LogoutDialog means
        // renaming it here.
        for (auto* label : findChildren<QLabel*>())
            if (label->objectName() != "logout-dialog-icon")
                setTextColour(label, colors.onSurface);
    }
};

} // namespace

// The window is the dialog's parent as well as the area it covers, so it must not be null, and the
// dialog is deleted with it. guest changes only the message.
LogoutDialog::LogoutDialog(bool guest, std::function<void()> onConfirm, QWidget* window)
    : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("logout-dialog"));
    setFocusPolicy(Qt::StrongFocus);
    // Comes before the scaled lengths and font sizes below, which are read once and then stay
    // fixed in the widgets.
    shell::updateResponsiveMetrics(this);
    const auto& t = profileTexts(window);
    card_ = new DialogCard(this);
    auto* column = new QVBoxLayout(card_);
    const int pad = px(scaleLength(24));
    column->setContentsMargins(pad, pad, pad, px(scaleLength(16)));
    column->setSpacing(px(scaleLength(16)));
    auto* titleRow = new QHBoxLayout();
    auto* icon = iconLabel(QStringLiteral("logout"), 22, card_);
    icon->setObjectName(QStringLiteral("logout-dialog-icon"));
    setTextColour(icon, logoutRed());
    titleRow->addWidget(icon);
    auto* title = plainLabel(qs(t.logout()), card_, "logout-dialog-title");
    title->setFont(shell::sizedFont(this, shell::scaleFontSize(18), 700));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* body = plainLabel(qs(guest ? t.youreUsingTemporaryGuestAccount() : t.sureWantLogout()),
                            card_, "logout-dialog-message");
    body->setWordWrap(true);
    body->setFont(shell::sizedFont(this, shell::scaleFontSize(14)));
    column->addWidget(body);
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    auto* cancel = new DialogButton(qs(t.cancel()), false, card_);
    cancel->setObjectName(QStringLiteral("logout-cancel-button"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(cancel);
    auto* confirm = new DialogButton(qs(t.logout()), true, card_);
    confirm->setObjectName(QStringLiteral("logout-confirm-button"));
    // The dialog stays open here: the callback decides, so it can ignore a repeated tap without
    // closing the question.
    connect(confirm, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
    actions->addWidget(confirm);
    column->addLayout(actions);
    window_->installEventFilter(this);
    // Placed before it is shown, so it appears at its final size. raise puts it above the window's
    // other children, and the focus is what brings Escape to keyPressEvent.
    place();
    show();
    raise();
    setFocus();
}

void LogoutDialog::dismiss() {
    // Hidden at once but deleted on a later turn of the event loop, because the cancel button
    // calls this from its own click, and deleting the button under that call would crash.
    hide();
    deleteLater();
}

void LogoutDialog::place() {
    setGeometry(window_->rect());
    // At most 400 scaled pixels, less in a small window, where 48 leave 24 on each side: with
    // unscaled lengths, a window 360 wide gives a card of 312.
    const int width = std::min(px(scaleLength(400)), window_->width() - px(scaleLength(48)));
    // The message wraps, so the height depends on the width just chosen; a layout without such a
    // height returns -1, and the size hint serves instead.
    const int height = card_->layout()->heightForWidth(width) > 0
                           ? card_->layout()->heightForWidth(width)
                           : card_->sizeHint().height();
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void LogoutDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), shell::themeOf(this).colors().barrier);
}

void LogoutDialog::mousePressEvent(QMouseEvent* event) {
    // Presses on the card that no child handles are passed up to the dialog as well, so the
    // position decides whether the barrier was hit.
    if (!card_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void LogoutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

bool LogoutDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the resize event after the size has changed, so place already reads the new one.
    // The event is then passed on, so the window still handles it.
    if (watched == window_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// The strings are taken by value: the coroutine is suspended while it waits on the sheet, and
// references to the caller's strings could be dangling by then.
QCoro::Task<> showLegalTextSheet(QWidget* context, QString title, QString icon, QString text) {
    shell::updateResponsiveMetrics(context);
    const QString closeLabel = qs(profileTexts(context).close());
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("legal-document-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Gives the label the viewport's width, at which it wraps, so long documents scroll downwards.
    scroll->setWidgetResizable(true);
    auto* paragraph = new QLabel();
    paragraph->setObjectName(QStringLiteral("legal-document-text"));
    paragraph->setWordWrap(true);
    paragraph->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    paragraph->setFont(shell::sizedFont(context, shell::scaleFontSize(14)));
    // Documents run to pages, so they get the roomier line height; the service's text is
    // escaped, never read as markup.
    shell::setTextWithLineHeight(paragraph, text, 150);
    const int pad = px(scaleLength(16));
    paragraph->setContentsMargins(pad, pad, pad, pad);
    scroll->setWidget(paragraph);
    // The close action may run when the sheet's content is already gone, so it holds it weakly.
    QPointer<QWidget> content(scroll);
    shell::SheetAction close{closeLabel,
                             [content] {
                                 if (content)
                                     shell::closeSheet(content);
                             },
                             std::nullopt, true, false};
    co_await shell::showTitledSheet(scroll, context, close, icon, title);
}

void showLegalDocument(QWidget* context, LegalDocument document) {
    // Captures nothing on purpose: the lambda object is gone when this function returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine's frame and stay
    // valid.
    auto flow = [](QWidget* place, LegalDocument which) -> QCoro::Task<> {
        platform::OwnerGuard guard(place);
        std::optional<Json> entry = co_await guard(
            chooseLegalDocument(findProfileServices(place), shell::findCacheStore(place)));
        // Looked up after the wait, so no reference to the texts is held across it.
        const auto& t = profileTexts(place);
        const std::optional<std::string> text = legalDocumentText(entry, which);
        const bool terms = which == LegalDocument::termsOfUse;
        co_await showLegalTextSheet(
            place, qs(terms ? t.termsOfUse() : t.privacyPolicy()),
            terms ? QStringLiteral("description") : QStringLiteral("shield"),
            QString::fromStdString(text.value_or(std::string(t.serviceUnavailable()))));
    };
    platform::launch(context, flow(context, document));
}

void openRatingDialog(QWidget* context) {
    community::openRatingDialog(context);
}

} // namespace corvalin::account
