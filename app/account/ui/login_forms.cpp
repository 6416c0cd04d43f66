/*
 * Both forms are views over one `LoginFlow`. Typing writes straight into the flow's fields,
 * buttons call the flow, and `refresh` copies the flow's texts, errors and busy state back into
 * the widgets. Labels stay empty until `retranslate` runs. The sign-in form can set its labels
 * once per language, whereas the reset form's title and button also depend on the step, so it
 * keeps the text table and chooses again at each refresh.
 */
#include "account/ui/login_forms.h"

#include "account/login_flow.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/account_text_field.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/router.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/buttons.h"
#include "shell/ui/code_input.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvalin::account {
namespace {

// A 1 px line at 20 % of the on-surface colour.
class DividerLine : public QWidget {
public:
    explicit DividerLine(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        // The line takes what width it is offered but keeps its height of 1.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so a repaint is enough after a theme change.
        painter.fillRect(rect(), shell::withOpacity(shell::themeOf(this).colors().onSurface, 0.2));
    }
};

} // namespace

// --- SignInForm -------------------------------------------------------------------------------

SignInForm::SignInForm(LoginFlow& flow, QWidget* parent) : QWidget(parent), flow_(flow) {
    // The callbacks below capture `this` and go through `flow_`, so the flow must live as long as
    // the form can receive input.
    setObjectName(QStringLiteral("login-form"));
    const FormOpening opening = makeFormOpening(this);
    QVBoxLayout* column = opening.column;
    title_ = opening.title;
    subtitle_ = opening.subtitle;
    column->addSpacing(16);

    identifier_ = new AccountTextField(
        {QStringLiteral("login-identifier"), QStringLiteral("person"), false, true, nullptr,
         [this](const std::string& text) { flow_.identifier = text; }},
        this);
    password_ =
        new AccountTextField({QStringLiteral("login-password"), QStringLiteral("lock"), true, false,
                              nullptr, [this](const std::string& text) { flow_.password = text; }},
                             this);
    column->addWidget(identifier_);
    column->addWidget(password_);
    column->addSpacing(8);

    submit_ = new shell::BusyButton(
        QString(), [this] { flow_.tapSignIn(); }, false, QStringLiteral("login"), 56, this);
    submit_->setObjectName(QStringLiteral("login-submit"));
    column->addWidget(submit_);
    forgot_ = new LinkButton([this] { flow_.openResetForm(); }, false, this);
    forgot_->setObjectName(QStringLiteral("login-forgot-password"));
    column->addWidget(centredRow(forgot_, this));

    auto* divider = new QWidget(this);
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 0, 0, 0);
    // Both lines have the same stretch, which keeps the word between them in the middle.
    dividerRow->addWidget(new DividerLine(divider), 1);
    auto* orText = makeTextLabel(divider, 13, 500, 0.5);
    orText->setText(QStringLiteral("OR"));
    // Without wrapping the label claims its full one-line width, and the lines share the rest.
    orText->setWordWrap(false);
    dividerRow->addWidget(orText);
    dividerRow->addWidget(new DividerLine(divider), 1);
    column->addWidget(divider);

    noAccount_ = makeTextLabel(this, 14, 400, 0.6);
    column->addWidget(noAccount_);
    create_ = new LinkButton(
        [this] {
            // Opening the registration does not go through the flow, so the haptic feedback and
            // the route change are both done here.
            platform::playHaptic(platform::HapticFeedback::selectionClick);
            shell::pushTo(this, "/register");
        },
        false, this);
    create_->setOutlined(true);
    create_->setObjectName(QStringLiteral("login-create-account"));
    column->addWidget(create_);
    column->addStretch(1);
}

void SignInForm::retranslate(const texts::AppLocalizations& texts) {
    title_->setText(toQString(texts.welcomeBack()));
    subtitle_->setText(toQString(texts.pleaseLoginToContinue()));
    identifier_->setLabel(toQString(texts.emailOrUsername()));
    password_->setLabel(toQString(texts.password()));
    submit_->setText(toQString(texts.signIn()));
    forgot_->setText(toQString(texts.forgotPassword()));
    noAccount_->setText(toQString(texts.dontHaveAnAccount()));
    create_->setText(toQString(texts.createAccount()));
}

void SignInForm::refresh() {
    // During typing this writes back the text the flow has just received. It matters when the flow
    // changes a field itself, for instance by clearing it.
    identifier_->setText(flow_.identifier);
    password_->setText(flow_.password);
    identifier_->setError(flow_.identifierError());
    password_->setError(flow_.passwordError());
    // Without an account port there is nothing to send the sign-in to, so the button is hidden
    // instead of disabled.
    submit_->setVisible(flow_.port() != nullptr);
    submit_->setBusy(flow_.busy());
}

// --- ResetForm --------------------------------------------------------------------------------

ResetForm::ResetForm(LoginFlow& flow, QWidget* parent) : QWidget(parent), flow_(flow) {
    setObjectName(QStringLiteral("reset-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    badge_ = new GradientBadge;
    column->addWidget(centredRow(badge_, this));
    title_ = makeTextLabel(this, 24, 700, 1.0);
    subtitle_ = makeTextLabel(this, 14, 400, 0.7);
    hint_ = makeTextLabel(this, 13, 400, 0.5);
    QFont italic = hint_->font();
    italic.setItalic(true);
    hint_->setFont(italic);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addWidget(hint_);
    dots_ = new StepDots;
    column->addWidget(centredRow(dots_, this));
    column->addSpacing(8);

    // Both steps live in one stack and are never rebuilt. The order of the two `addWidget` calls
    // is a contract with `refresh`: page 0 holds the three fields, page 1 the code cells.
    steps_ = new QStackedWidget(this);
    auto* fields = new QWidget(steps_);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    email_ = new AccountTextField({QStringLiteral("reset-email"), QStringLiteral("mail"), false,
                                   true, nullptr,
                                   [this](const std::string& text) { flow_.resetEmail = text; }},
                                  fields);
    newPassword_ = new AccountTextField(
        {QStringLiteral("reset-new-password"), QStringLiteral("lock"), true, false, nullptr,
         [this](const std::string& text) { flow_.newPassword = text; }},
        fields);
    confirmation_ = new AccountTextField(
        {QStringLiteral("reset-confirm-password"), QStringLiteral("lock"), true, false, nullptr,
         [this](const std::string& text) { flow_.confirmation = text; }},
        fields);
    fieldColumn->addWidget(email_);
    fieldColumn->addWidget(newPassword_);
    fieldColumn->addWidget(confirmation_);
    steps_->addWidget(fields);
    shell::CodeInput::Options codeOptions;
    // A complete code starts the reset at once, with no press of the button. The button goes
    // through `tapResetStep` in both steps. The digits passed to this callback are ignored.
    codeOptions.onCompleted = [this](const std::string&) {
        platform::launch(&flow_, flow_.resetPassword());
    };
    code_ = new shell::CodeInput(std::move(codeOptions), steps_);
    code_->setObjectName(QStringLiteral("reset-code"));
    steps_->addWidget(code_);
    column->addWidget(steps_);
    column->addSpacing(8);

    // The label is empty here because it depends on the step; `refresh` supplies it.
    submit_ = new shell::BusyButton(
        QString(), [this] { flow_.tapResetStep(); }, false, QString(), 56, this);
    submit_->setObjectName(QStringLiteral("reset-submit"));
    column->addWidget(submit_);
    column->addStretch(1);
}

void ResetForm::retranslate(const texts::AppLocalizations& texts) {
    // The table is kept by address for later refreshes, so it must stay alive while the form is in
    // use.
    texts_ = &texts;
    email_->setLabel(toQString(texts.email()));
    newPassword_->setLabel(toQString(texts.newPassword()));
    confirmation_->setLabel(toQString(texts.confirmPassword()));
    hint_->setText(toQString(texts.emailMayTakeFewMinutes()));
    // Title, subtitle and button text depend on language and step together, so they are set in
    // `refresh` alone. Without this call they would stay in the old language until the flow's next
    // change.
    refresh();
}

void ResetForm::refresh() {
    // Step 1 is the code step; any other value shows the fields. At step 0 the badge is a lock,
    // page 0 is shown and the button offers to send a code. At step 1 the badge is an envelope,
    // page 1 is shown and the button reads `resetPassword`, the text that was the title one step
    // earlier.
    const bool codeStep = flow_.resetStep() == 1;
    // A refresh may come before the first `retranslate`; the texts are then skipped, while the
    // rest of the form still follows the flow.
    if (texts_ != nullptr) {
        title_->setText(toQString(codeStep ? texts_->verification() : texts_->resetPassword()));
        subtitle_->setText(toQString(codeStep ? texts_->enterVerificationCode()
                                              : texts_->enterEmailAddressWellSend()));
        submit_->setText(
            toQString(codeStep ? texts_->resetPassword() : texts_->sendVerificationCode()));
    }
    badge_->setIcon(codeStep ? QStringLiteral("mail") : QStringLiteral("lock"));
    // The hint speaks of a mail on its way, so it appears once the form has moved on to the code.
    hint_->setVisible(codeStep);
    dots_->setStep(flow_.resetStep());
    steps_->setCurrentIndex(codeStep ? 1 : 0);
    email_->setText(flow_.resetEmail);
    newPassword_->setText(flow_.newPassword);
    confirmation_->setText(flow_.confirmation);
    email_->setError(flow_.resetEmailError());
    submit_->setVisible(flow_.port() != nullptr);
    submit_->setBusy(flow_.busy());
}

} // namespace corvalin::account
