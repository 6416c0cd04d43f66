#pragma once

// The page of "/login": the sign-in form, and the password-reset form that takes its place.
// The rules and flows live in `LoginFlow`; the page shows its state and forwards input.

#include "account/account_screen_hooks.h"
#include "account/ui/account_page_parts.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace corvalin::account {

class AccountPort;
class LoginFlow;
class SignInForm;
class ResetForm;

class LoginScreen : public QWidget {
public:
    explicit LoginScreen(QWidget* parent = nullptr);
    // Tests: their own time and tap table.
    LoginScreen(AccountEnvironment env, QWidget* parent = nullptr);
    ~LoginScreen() override;

    LoginFlow& flow() const { return *flow_; }

protected:
    bool event(QEvent* event) override;

private:
    void build(AccountEnvironment env);
    void retranslate();
    void refresh();
    void bindPort();

    WidgetScreenHooks hooks_{this};
    LoginFlow* flow_ = nullptr;
    AccountPage* page_ = nullptr;
    TransitionPane* signInPane_ = nullptr;
    TransitionPane* resetPane_ = nullptr;
    SignInForm* signIn_ = nullptr;
    ResetForm* reset_ = nullptr;
    QPointer<AccountPort> boundPort_;
    QMetaObject::Connection portConnection_;
    bool entered_ = false;
};

} // namespace corvalin::account
