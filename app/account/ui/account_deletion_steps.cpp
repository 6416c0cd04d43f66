/*
 * Lays out the two steps of deleting an account and keeps them in line with the flow that runs it.
 * The constructors build the widgets once, without texts; retranslate() fills in the texts and
 * ends in refresh(), which reads the password, the busy state and the kind of account from the
 * flow. User input goes the other way, through callbacks that do nothing but call the flow. Both
 * steps hold the flow by reference, so it must outlive them.
 */
#include "account/ui/account_deletion_steps.h"

#include "account/account_page_flow.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/account_pages_parts.h"
#include "account/ui/account_text_field.h"
#include "account/ui/profile_ui_helpers.h"
#include "platform/coroutines.h"
#include "shell/ui/buttons.h"
#include "shell/ui/code_input.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvalin::account {
namespace {

// Hands over a colour read at this moment, so a change of theme reaches the label only when
// refresh() runs this again.
void paintError(QLabel* label) {
    setTextColour(label, shell::themeOf(label).colors().error);
}

// A centred, wrapped label in the error colour (set again at every refresh).
QLabel* errorLabel(QWidget* parent, double size, int weight) {
    QLabel* label = toneLabel(QString(), size, weight, QColor(), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- the password step ---------------------------------------------------------------------

DeletionPasswordStep::DeletionPasswordStep(AccountPageFlow& flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    setObjectName(QStringLiteral("delete-password-step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Made without a parent: centredRow() moves it into the new row, which then owns it.
    auto* badge = new GradientBadge;
    badge->setIcon(QStringLiteral("delete"));
    badge->setDanger(true);
    column->addWidget(centredRow(badge, this));
    title_ = errorLabel(this, 24, 700);
    title_->setObjectName(QStringLiteral("delete-title"));
    subtitle_ = makeTextLabel(this, 14, 400, 0.7);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addSpacing(6);
    warning_ = new NoticeBox(this);
    warning_->setObjectName(QStringLiteral("delete-warning"));
    column->addWidget(warning_);
    usernameNotice_ = new NoticeBox(this);
    usernameNotice_->setObjectName(QStringLiteral("delete-username-notice"));
    column->addWidget(usernameNotice_);
    AccountTextField::Options field;
    field.key = QStringLiteral("delete-password");
    field.icon = QStringLiteral("lock");
    field.secret = true;
    // The flow keeps the password and refresh() writes it back into the field, so a value cleared
    // in the flow also disappears here.
    field.onEdited = [this](const std::string& text) { flow_.typePassword(text); };
    password_ = new AccountTextField(std::move(field), this);
    column->addWidget(password_);
    continue_ = new shell::BusyButton(
        QString(), [this] { flow_.tapContinue(); }, false, QString(), 56, this);
    continue_->setObjectName(QStringLiteral("delete-continue"));
    column->addWidget(continue_);
    cancel_ = new LinkButton([this] { flow_.cancel(); }, false);
    cancel_->setObjectName(QStringLiteral("delete-cancel"));
    cancel_->setMuted(true);
    column->addWidget(centredRow(cancel_, this));
}

void DeletionPasswordStep::retranslate(const texts::AppLocalizations& texts) {
    // Keeps the address, not a copy: the table must live as long as refresh() can still be called.
    // It is set before that call below because the continue button's text is picked there.
    texts_ = &texts;
    title_->setText(toQString(texts.deleteAccount()));
    subtitle_->setText(toQString(texts.actionPermanentlyDeleteAccountAll()));
    warning_->setNotice(true, toQString(texts.actionCannotUndoneAllData()),
                        toQString(texts.warning()));
    usernameNotice_->setNotice(false, toQString(texts.accountWasRegisteredUsernameHas()));
    password_->setLabel(toQString(texts.password()));
    password_->lineEdit()->setPlaceholderText(toQString(texts.enterYourPasswordToConfirm()));
    cancel_->setText(toQString(texts.cancel()));
    refresh();
}

// Can run before retranslate(); the continue button then gets its colours and busy state but no
// text. A missing password changes the colour here and does not disable the button.
void DeletionPasswordStep::refresh() {
    paintError(title_);
    // The code step belongs to e-mail accounts. For a user-name account this button is the last
    // one before the deletion, so it carries the deletion wording and the notice is shown.
    const bool username = flow_.usernameAccount();
    usernameNotice_->setVisible(username);
    password_->setText(flow_.password());
    const auto& c = shell::themeOf(this).colors();
    // Red, and at 30 % while there is no password to send.
    continue_->setColors(flow_.password().empty() ? shell::withOpacity(c.error, 0.3) : c.error,
                         c.onError);
    continue_->setBusy(flow_.busy());
    if (texts_ != nullptr)
        continue_->setText(toQString(username ? texts_->deleteMyAccount() : texts_->continue_()));
}

// --- the code step ----------------------------------------------------------------------------

DeletionCodeStep::DeletionCodeStep(AccountPageFlow& flow, QWidget* parent)
    : CodeStepView(QStringLiteral("delete"),
                   CodeStepActions{[&flow] { flow.codeEdited(); },
                                   [&flow] { flow.verifyDeletionCode(); },
                                   [&flow] { flow.tapVerify(); },
                                   [&flow] { platform::launch(&flow, flow.resendDeletionCode()); }},
                   true, parent),
      flow_(flow) {}

void DeletionCodeStep::retranslate(const texts::AppLocalizations& texts) {
    retranslateStep(texts, toQString(texts.deleteMyAccount()));
    refresh();
}

void DeletionCodeStep::refresh() {
    // With no port, or an account without an e-mail address, the step is given an empty address.
    AccountDetailsPort* port = flow_.port();
    present({port != nullptr ? port->email().value_or("") : std::string(), flow_.deletionError(),
             true, flow_.busy()},
            flow_.countdown());
}

} // namespace corvalin::account
