#pragma once

// The account page's state and actions, widget-free: the account view's delete action (a
// guest signs out on this device, anyone else opens the deletion page), and the deletion page
// with its password step, the e-mail account's code step and the resend countdown. The page
// shows the state and forwards taps; the flow reaches the provider through its port and the
// page through the hooks.

#include "account/account_details_port.h"
#include "account/account_screen_hooks.h"
#include "account/resend_countdown.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <string>

namespace corvalin::account {

class AccountPageFlow : public QObject {
    Q_OBJECT

public:
    AccountPageFlow(AccountEnvironment env, AccountScreenHooks& hooks,
                    std::function<AccountDetailsPort*()> port, QObject* parent = nullptr);

    // --- what the page shows --------------------------------------------------------------
    bool deletePageShown() const { return showDeletePage_; }
    bool codeSent() const { return codeSent_; }
    const std::string& deletionError() const { return deletionError_; }
    const std::string& password() const { return password_; }
    const ResendCountdown& countdown() const { return countdown_; }
    AccountDetailsPort* port() const { return port_(); }
    bool busy() const;
    // The deletion goes in one step with the password (an account registered with a user
    // name has no e-mail address for a code).
    bool usernameAccount() const;
    // The password step's button reacts only with a password and while nothing runs.
    bool continueEnabled() const { return !password_.empty() && !busy(); }

    // --- actions -----------------------------------------------------------------------------
    // Every refresh of the page: a user signed out meanwhile is sent to the profile's login
    // guide (once).
    void checkSignedIn();
    // The account view's back button: to the page under this one, else to the profile.
    void leave();
    // The red action of the account view.
    void tapDeleteAction();
    QCoro::Task<> signOutGuest();
    void typePassword(std::string text);
    // The password step's button (debounced, ignored while busy or without a password).
    void tapContinue();
    QCoro::Task<> continueDeletion();
    // The code step's button (debounced, ignored while busy).
    void tapVerify();
    // The button's action and the completion of the cells.
    void verifyDeletionCode();
    QCoro::Task<> deleteWithCode(std::string code);
    // The resend link (1 s tap window).
    QCoro::Task<> resendDeletionCode();
    // A change of any code cell clears the error under them.
    void codeEdited();
    // The deletion page's back button: the code step goes back to the password step (keeping
    // the password), the password step back to the account view (forgetting it).
    void back();
    // The password step's cancel button.
    void cancel();

    const texts::AppLocalizations& texts() const { return *env_.texts(); }

signals:
    void changed();

private:
    QCoro::Task<> finishDeletion();
    std::string failureText(const std::optional<std::string>& error) const;
    std::optional<std::string> lastErrorOfPort() const;
    void closeDeletePage();

    AccountEnvironment env_;
    AccountScreenHooks& hooks_;
    std::function<AccountDetailsPort*()> port_;
    bool showDeletePage_ = false;
    bool codeSent_ = false;
    bool closingCodeStep_ = false;
    bool redirected_ = false;
    std::string deletionError_;
    std::string password_;
    ResendCountdown countdown_;
};

} // namespace corvalin::account
