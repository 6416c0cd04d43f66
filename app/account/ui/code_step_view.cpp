/*
 * Builds one column of widgets in the constructor and leaves its labels without text; two later
 * calls fill them. `retranslateStep` sets the fixed texts and keeps the table, and `present`
 * copies a `Shown` value and the countdown into the widgets. Input leaves through the callbacks
 * given at construction. The countdown line needs both calls, `retranslateStep` first, and
 * `present` has to run again whenever the seconds change, because nothing here watches the
 * countdown.
 */
#include "account/ui/code_step_view.h"

#include "account/resend_countdown.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/account_pages_parts.h"
#include "account/ui/profile_ui_helpers.h"
#include "shell/ui/buttons.h"
#include "shell/ui/code_input.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvalin::account {

CodeStepView::CodeStepView(const QString& keyPrefix, CodeStepActions actions, bool danger,
                           QWidget* parent)
    : QWidget(parent), danger_(danger) {
    setObjectName(keyPrefix + QStringLiteral("-code-step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // vertically centred.
    column->addStretch(1);
    auto* badge = new GradientBadge;
    badge->setIcon(QStringLiteral("mail"));
    badge->setDanger(danger);
    column->addWidget(centredRow(badge, this));
    title_ = makeTextLabel(this, 24, 700, 1.0);
    sent_ = makeTextLabel(this, 14, 400, 0.7);
    if (danger) {
        // Coloured at every refresh, from the theme in force.
        address_ = toneLabel(QString(), 15, 600, QColor(), this);
        address_->setAlignment(Qt::AlignHCenter);
        address_->setWordWrap(true);
    } else {
        address_ = makeTextLabel(this, 15, 600, 1.0, Qt::AlignHCenter, true);
    }
    address_->setObjectName(keyPrefix + QStringLiteral("-code-email"));
    hint_ = makeTextLabel(this, 13, 400, 0.5);
    QFont italic = hint_->font();
    italic.setItalic(true);
    hint_->setFont(italic);
    for (auto* label : {title_, sent_, address_, hint_})
        column->addWidget(label);
    column->addSpacing(8);
    shell::CodeInput::Options codeOptions;
    // The text handed over by the cells is dropped, so a listener that needs the digits reads them
    // through `codeInput()`. Both callbacks are called without a check; an empty `std::function`
    // would throw `std::bad_function_call`.
    codeOptions.onChanged = [edited = actions.edited](const std::string&) { edited(); };
    codeOptions.onCompleted = [completed = actions.completed](const std::string&) { completed(); };
    if (danger)
        codeOptions.accentColor = shell::themeOf(parent).colors().error;
    code_ = new shell::CodeInput(std::move(codeOptions), this);
    code_->setObjectName(keyPrefix + QStringLiteral("-code"));
    column->addWidget(code_);
    error_ = new QLabel(this);
    error_->setObjectName(keyPrefix + QStringLiteral("-code-error"));
    // Plain text keeps a message holding something like "<b>" from being interpreted as rich text.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignHCenter);
    error_->setWordWrap(true);
    error_->setFont(shell::sizedFont(error_, 14));
    column->addWidget(error_);
    button_ = new shell::BusyButton(QString(), actions.pressed, false, QString(), 56, this);
    button_->setObjectName(keyPrefix + QStringLiteral("-verify"));
    column->addWidget(button_);
    resend_ = new LinkButton(actions.resend, false);
    resend_->setObjectName(keyPrefix + QStringLiteral("-resend"));
    resend_->setDanger(danger);
    column->addWidget(centredRow(resend_, this));
    countdown_ = makeTextLabel(this, 14, 700, 0.5);
    countdown_->setObjectName(keyPrefix + QStringLiteral("-resend-countdown"));
    column->addWidget(countdown_);
    column->addStretch(1);
    shell::followTheme(this);
}

void CodeStepView::retranslateStep(const texts::AppLocalizations& texts,
                                   const QString& buttonLabel) {
    // The address is kept, not a copy: `present` reads the table later for the countdown, so it
    // must outlive its use here.
    texts_ = &texts;
    title_->setText(toQString(texts.verifyEmail()));
    sent_->setText(toQString(texts.weveSent6DigitCode()));
    hint_->setText(toQString(texts.emailMayTakeFewMinutes()));
    button_->setText(buttonLabel);
    resend_->setText(toQString(texts.resendCode()));
}

void CodeStepView::present(const Shown& shown, const ResendCountdown& countdown) {
    const auto& c = shell::themeOf(this).colors();
    address_->setText(QString::fromStdString(shown.address));
    if (danger_)
        setTextColour(address_, c.error);
    code_->setHasError(!shown.error.empty());
    error_->setText(QString::fromStdString(shown.error));
    error_->setVisible(!shown.error.empty());
    setTextColour(error_, c.error);
    if (danger_)
        button_->setColors(c.error, c.onError);
    button_->setVisible(shown.buttonShown);
    button_->setBusy(shown.busy);
    const bool offered = countdown.linkOffered();
    // The link sits in a row made by `centredRow`, so the row itself is hidden. Link and countdown
    // are exclusive: exactly one of them is set visible.
    resend_->parentWidget()->setVisible(offered);
    countdown_->setVisible(!offered);
    // Before the first `retranslateStep` there is no table, and the line keeps its old text. With
    // 42 seconds left and no link offered, the text comes from `resendCodeIn("42")`.
    if (texts_ != nullptr && !offered)
        countdown_->setText(toQString(texts_->resendCodeIn(std::to_string(countdown.seconds()))));
}

} // namespace corvalin::account
