#pragma once

// The sign-in page's state and actions, widget-free: the sign-in form, and the password-reset
// form that takes its place (e-mail and new password first, then the mailed code).

#include "account/account_port.h"
#include "account/account_rules.h"
#include "account/account_screen_hooks.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <string>

namespace corvalin::account {

class LoginFlow : public QObject {
    Q_OBJECT

public:
    // The page reaches the port through `port` at every use (the provider may come later).
    LoginFlow(AccountEnvironment env, AccountScreenHooks& hooks, std::function<AccountPort*()> port,
              QObject* parent = nullptr);

    // --- inputs (the fields write what the user typed) ------------------------------------
    std::string identifier;
    std::string password;
    std::string resetEmail;
    std::string newPassword;
    std::string confirmation;

    // --- what the page shows ------------------------------------------------------------
    const FieldError& identifierError() const { return identifierError_; }
    const FieldError& passwordError() const { return passwordError_; }
    const FieldError& resetEmailError() const { return resetEmailError_; }
    bool resetFormShown() const { return resetFormShown_; }
    int resetStep() const { return resetStep_; }
    AccountPort* port() const { return port_(); }
    bool busy() const;

    // --- actions -------------------------------------------------------------------------
    // The sign-in button: ignored while busy and inside the tap window.
    void tapSignIn();
    QCoro::Task<> submitLogin();
    // The "forgot password" button.
    void openResetForm();
    // The reset form's button: ignored while busy and inside the tap window.
    void tapResetStep();
    QCoro::Task<> requestResetCode();
    // Also run by the sixth code cell, without the tap window.
    QCoro::Task<> resetPassword();
    // The back button.
    void back();

    // The language table in force.
    const texts::AppLocalizations& texts() const;

signals:
    // Anything the page shows changed; inputs the flow rewrote are among it.
    void changed();

private:
    void closeResetForm();
    api::DiscoveryFailureTexts failureTexts() const;

    AccountEnvironment env_;
    AccountScreenHooks& hooks_;
    std::function<AccountPort*()> port_;
    FieldError identifierError_;
    FieldError passwordError_;
    FieldError resetEmailError_;
    bool resetFormShown_ = false;
    int resetStep_ = 0;
    bool closing_ = false;
};

} // namespace corvalin::account
