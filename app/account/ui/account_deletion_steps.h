#pragma once

// The two steps of the account deletion page: the password step (with the warning, the note
// of a user-name account, the password field, the continue button and cancel) and the code
// step of an e-mail account (the six cells, the error line, the delete button and the resend
// line with its countdown).

#include "account/ui/code_step_view.h"

#include <QWidget>

class QLabel;

namespace corvalin::shell {
class BusyButton;
class CodeInput;
} // namespace corvalin::shell

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountPageFlow;
class AccountTextField;
class LinkButton;
class NoticeBox;

class DeletionPasswordStep : public QWidget {
public:
    DeletionPasswordStep(AccountPageFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();

private:
    AccountPageFlow& flow_;
    const texts::AppLocalizations* texts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    NoticeBox* warning_ = nullptr;
    NoticeBox* usernameNotice_ = nullptr;
    AccountTextField* password_ = nullptr;
    shell::BusyButton* continue_ = nullptr;
    LinkButton* cancel_ = nullptr;
};

class DeletionCodeStep : public CodeStepView {
public:
    DeletionCodeStep(AccountPageFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();

private:
    AccountPageFlow& flow_;
};

} // namespace corvalin::account
