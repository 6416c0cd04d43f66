#pragma once

// The page of "/login": the sign-in form, and the password-reset form that takes its place.
// The rules and flows live in `LoginFlow`; the page shows its state and forwards input.

#include "account/ui/account_form_screen.h"

namespace corvalin::account {

class LoginFlow;
class SignInForm;
class ResetForm;

class LoginScreen : public AccountFormScreen {
public:
    explicit LoginScreen(QWidget* parent = nullptr);
    // Tests: their own time and tap table.
    LoginScreen(AccountEnvironment env, QWidget* parent = nullptr);
    ~LoginScreen() override;

    LoginFlow& flow() const { return *flow_; }

protected:
    void retranslate() override;
    void refreshViews() override;
    bool secondViewShown() const override;

private:
    void build(AccountEnvironment env);

    LoginFlow* flow_ = nullptr;
    SignInForm* signIn_ = nullptr;
    ResetForm* reset_ = nullptr;
};

} // namespace corvalin::account
