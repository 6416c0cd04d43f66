#pragma once

// The registration page's state and actions, widget-free: the first step in user-name or
// e-mail mode with its consents, and the e-mail mode's code step with the resend countdown.

#include "account/account_port.h"
#include "account/account_rules.h"
#include "account/account_screen_hooks.h"
#include "account/resend_countdown.h"

#include <QObject>

#include <QCoroTask>

#include <string>

namespace corvalin::account {

enum class SignupMode { username, email };

class RegisterFlow : public QObject {
    Q_OBJECT

public:
    RegisterFlow(AccountEnvironment env, AccountScreenHooks& hooks,
                 std::function<AccountPort*()> port, bool fromPurchase, QObject* parent = nullptr);

    // --- inputs --------------------------------------------------------------------------
    std::string username;
    std::string email;
    std::string password;
    std::string confirmation;
    std::string invite;
    bool ageConfirmed = true;
    bool termsAccepted = true;

    // Typing filters: each answers the text the field keeps and stores it.
    const std::string& typeUsername(std::string_view typed);
    const std::string& typeInvite(std::string_view typed);

    // --- what the page shows ------------------------------------------------------------
    SignupMode mode() const { return mode_; }
    bool fromPurchase() const { return fromPurchase_; }
    const FieldError& usernameError() const { return usernameError_; }
    const FieldError& emailError() const { return emailError_; }
    const FieldError& passwordError() const { return passwordError_; }
    const FieldError& confirmationError() const { return confirmationError_; }
    bool codeStepShown() const { return codeStepShown_; }
    const std::string& codeError() const { return codeError_; }
    const ResendCountdown& countdown() const { return countdown_; }
    std::optional<std::int64_t> inviteBonusDays() const;
    AccountPort* port() const { return port_(); }
    // The submit button shows busy only in user-name mode; the verify button always.
    bool submitBusy() const;
    bool verifyBusy() const;

    // --- actions -------------------------------------------------------------------------
    // A tab: switches mode; the selected tab does nothing. Inputs keep their texts.
    void selectMode(SignupMode mode);
    void setAgeConfirmed(bool value);
    void setTermsAccepted(bool value);
    // The submit button (debounced; in user-name mode also ignored while busy).
    void tapSubmit();
    QCoro::Task<> registerWithUsername();
    QCoro::Task<> sendCode();
    // The verify button (debounced, ignored while busy).
    void tapVerify();
    // The verify button's action and the completion of the cells.
    void verifyCode();
    QCoro::Task<> verifyAndRegister();
    // The resend link (1 s tap window).
    QCoro::Task<> resendCode();
    // A change of any code cell clears the error under them.
    void codeEdited();
    void back();
    // The sign-in link: back to the page below, without a result.
    void openSignIn();

    // The language table in force.
    const texts::AppLocalizations& texts() const;

signals:
    void changed();

private:
    bool validateFirstStep();
    QCoro::Task<> finishRegistration();
    void closeCodeStep();
    std::string failureText(const std::optional<std::string>& error) const;

    AccountEnvironment env_;
    AccountScreenHooks& hooks_;
    std::function<AccountPort*()> port_;
    bool fromPurchase_;
    SignupMode mode_ = SignupMode::username;
    FieldError usernameError_;
    FieldError emailError_;
    FieldError passwordError_;
    FieldError confirmationError_;
    bool codeStepShown_ = false;
    std::string codeError_;
    bool closing_ = false;
    ResendCountdown countdown_;
};

} // namespace corvalin::account
