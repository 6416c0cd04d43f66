/*
 * Declares two widgets that show the state of a shared `LoginFlow` and pass input to it. Their
 * owner calls `retranslate` for the language and `refresh` after each change of the flow; neither
 * form subscribes to the flow itself.
 */
#pragma once

// The two forms of the sign-in page: sign-in, and the two-step password reset.

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace corvalin::shell {
class BusyButton;
class CodeInput;
} // namespace corvalin::shell
namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountTextField;
class GradientBadge;
class LinkButton;
class LoginFlow;
class StepDots;

class SignInForm : public QWidget {
public:
    SignInForm(LoginFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();

private:
    // A reference, not owned: the flow must outlive the form's use of it.
    LoginFlow& flow_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    AccountTextField* identifier_ = nullptr;
    AccountTextField* password_ = nullptr;
    shell::BusyButton* submit_ = nullptr;
    LinkButton* forgot_ = nullptr;
    QLabel* noAccount_ = nullptr;
    LinkButton* create_ = nullptr;
};

class ResetForm : public QWidget {
public:
    ResetForm(LoginFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();
    // Lets the owning page reach the cells, which `LoginScreen` hands to `setUpViews`.
    shell::CodeInput* codeInput() const { return code_; }

private:
    LoginFlow& flow_;
    // Null until the first `retranslate`, and `refresh` tests for that. Not owned.
    const texts::AppLocalizations* texts_ = nullptr;
    GradientBadge* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* hint_ = nullptr;
    StepDots* dots_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    AccountTextField* email_ = nullptr;
    AccountTextField* newPassword_ = nullptr;
    AccountTextField* confirmation_ = nullptr;
    shell::CodeInput* code_ = nullptr;
    shell::BusyButton* submit_ = nullptr;
};

} // namespace corvalin::account
