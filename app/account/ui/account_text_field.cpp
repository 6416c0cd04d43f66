/*
 * Builds a caption, a framed input row and two lines of text below it, and passes on what the user
 * types after an optional filter. Typing goes from QLineEdit::textEdited to onTextEdited(), which
 * corrects the field if needed and then calls onEdited. The frame is drawn from eventFilter() on
 * box_, and its colour depends on the error line and the focus, so a change of either asks for a
 * repaint. paintEvent() draws nothing itself but gives the children their colours from the current
 * theme.
 */
#include "account/ui/account_text_field.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::account {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

AccountTextField::AccountTextField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // The options parameter has been moved from by now, so the code below reads options_. The
    // inner names derive from the key: "email" gives "email-box", "email-input" and "email-error".
    setObjectName(options_.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    caption_ = new QLabel(this);
    caption_->setTextFormat(Qt::PlainText);
    column->addWidget(caption_);

    box_ = new QWidget(this);
    box_->setObjectName(options_.key + QStringLiteral("-box"));
    // Events of box_ reach eventFilter() from here on, while edit_ and error_ are still null. That
    // works because the filter uses them just for painting, which starts after construction.
    box_->installEventFilter(this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);
    iconLabel_ = new QLabel(options_.icon, box_);
    iconLabel_->setFont(shell::shellIconFont(20));
    row->addWidget(iconLabel_);
    edit_ = new QLineEdit(box_);
    edit_->setObjectName(options_.key + QStringLiteral("-input"));
    edit_->setFrame(false);
    edit_->setMinimumHeight(40);
    // The focus is shown by the border of box_, so the platform's own ring is turned off.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (options_.emailKeyboard)
        edit_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    // setInputMethodHints() replaces earlier hints, so a field that is both secret and
    // emailKeyboard ends up with the hints for secrets.
    if (options_.secret) {
        edit_->setEchoMode(QLineEdit::Password);
        edit_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    }
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    if (options_.secret) {
        toggle_ = new QToolButton(box_);
        toggle_->setObjectName(options_.key + QStringLiteral("-toggle"));
        toggle_->setAutoRaise(true);
        toggle_->setFont(shell::shellIconFont(20));
        toggle_->setText(QStringLiteral("visibility"));
        toggle_->setCursor(Qt::PointingHandCursor);
        connect(toggle_, &QToolButton::clicked, this, [this] { toggleHidden(); });
        row->addWidget(toggle_);
    }
    column->addWidget(box_);

    error_ = new QLabel(this);
    error_->setObjectName(options_.key + QStringLiteral("-error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);

    // textEdited is sent for the user's edits and not for setText(). Text set by the program
    // therefore reaches neither the filter nor onEdited, and the correction in onTextEdited() does
    // not call itself again.
    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { onTextEdited(text); });
    shell::followTheme(this);
}

void AccountTextField::setLabel(const QString& label) {
    caption_->setText(label);
}

void AccountTextField::setText(const std::string& text) {
    const QString value = qs(text);
    if (edit_->text() != value)
        edit_->setText(value);
}

std::string AccountTextField::text() const {
    return edit_->text().toStdString();
}

// Presence decides, not content: an empty string still shows the line and turns the border red,
// while nullopt clears both. The update() repaints the box, whose border depends on error_ being
// visible.
void AccountTextField::setError(const std::optional<std::string>& error) {
    error_->setText(error ? qs(*error) : QString());
    error_->setVisible(error.has_value());
    update();
}

// Leaving out noteKey clears the object name set by an earlier call.
void AccountTextField::setNote(const QString& note, const QString& noteKey) {
    note_->setText(note);
    note_->setObjectName(noteKey);
    note_->setVisible(!note.isEmpty());
}

void AccountTextField::onTextEdited(const QString& typed) {
    std::string value = typed.toStdString();
    if (options_.filter) {
        std::string kept = options_.filter(value);
        if (kept != value) {
            // setText() moves the caret to the end, so its place is saved and put back, limited to
            // the shorter text. With a filter that keeps digits, "12a4" with the caret at 4
            // becomes "124" and the caret goes to min(4, 3) = 3.
            const int cursor = edit_->cursorPosition();
            const QString shown = qs(kept);
            edit_->setText(shown);
            edit_->setCursorPosition(std::min<int>(cursor, static_cast<int>(shown.size())));
        }
        value = std::move(kept);
    }
    if (options_.onEdited)
        options_.onEdited(value);
}

// Reached from toggle_, which exists just for secret fields, so toggle_ needs no null check here.
// hidden_ starts as true to match the Password echo mode set in the constructor.
void AccountTextField::toggleHidden() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    hidden_ = !hidden_;
    edit_->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
    toggle_->setText(hidden_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
}

bool AccountTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched == box_ && event->type() == QEvent::Paint) {
        const auto& theme = shell::themeOf(this);
        const auto& c = theme.colors();
        QPainter painter(box_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the widest pen, 1.5, so the border stays inside the box when
        // focused.
        const QRectF area = QRectF(box_->rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const double radius = theme.shapes().radii.input;
        painter.setBrush(shell::withOpacity(c.surfaceVariant, 0.6));
        QColor border = c.outline;
        // An error outranks the focus for the colour, but the width follows the focus alone: a
        // focused field with an error gets a red border 1.5 wide.
        if (error_->isVisible())
            border = c.error;
        else if (edit_->hasFocus())
            border = c.primary;
        painter.setPen(QPen(border, edit_->hasFocus() ? 1.5 : 1.0));
        painter.drawRoundedRect(area, radius, radius);
        // False lets box_ go on to handle its own paint event.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// Reading the theme at each paint means that a repaint is enough to bring new colours to the
// children.
void AccountTextField::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, c.mutedText);
    caption_->setPalette(ink);
    note_->setPalette(ink);
    iconLabel_->setPalette(ink);
    if (toggle_ != nullptr)
        toggle_->setPalette(ink);
    QPalette field = edit_->palette();
    field.setColor(QPalette::Text, c.onSurface);
    // Lets the rounded fill painted on box_ show through the input.
    field.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(field);
    QPalette errorInk = palette();
    errorInk.setColor(QPalette::WindowText, c.error);
    error_->setPalette(errorInk);
}

} // namespace corvalin::account
