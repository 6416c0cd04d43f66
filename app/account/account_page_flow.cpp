/*
 * Drives the account page from the delete action to the end of the deletion. A guest is signed out
 * locally; others get the password step, after which a user-name account is deleted at once and an
 * e-mail account goes through the code step. The flags showDeletePage_ and codeSent_ choose what
 * is shown, and changed() tells the page to read them again. The password stays in password_
 * because the code request, its resend and the final deletion all send it. The port is looked up
 * for each action, and a missing one ends the action quietly.
 */
#include "account/account_page_flow.h"

#include "account/account_rules.h"
#include "platform/coroutines.h"
#include "texts/app_localizations.h"

#include <QPointer>

#include <chrono>

namespace corvalin::account {
namespace {

constexpr std::chrono::milliseconds kLeavePause{500};
constexpr std::chrono::milliseconds kFocusDelay{300};
constexpr std::chrono::milliseconds kResendWindow{1000};

constexpr std::string_view kSignedOutLocation = "/profile?showLoginGuide=true";

std::string str(std::string_view view) {
    return std::string(view);
}

// Error texts are the only clue to the cause, so this is a word search: "Wrong CODE" matches,
// "Network down" does not.
bool mentionsCodeProblem(const std::string& error) {
    return containsIgnoringCase(error, "verification") || containsIgnoringCase(error, "invalid") ||
           containsIgnoringCase(error, "code");
}

} // namespace

// countdown_ takes its timers from env_, because env has been moved from by then. This relies on
// env_ being declared before countdown_ in the class.
AccountPageFlow::AccountPageFlow(AccountEnvironment env, AccountScreenHooks& hooks,
                                 std::function<AccountDetailsPort*()> port, QObject* parent)
    : QObject(parent), env_(std::move(env)), hooks_(hooks), port_(std::move(port)),
      countdown_(env_.timers, [this] { emit changed(); }) {}

bool AccountPageFlow::busy() const {
    AccountDetailsPort* p = port_();
    return p != nullptr && p->isLoading();
}

bool AccountPageFlow::usernameAccount() const {
    AccountDetailsPort* p = port_();
    return p != nullptr && p->hasUsername();
}

// An empty message counts as none, so the user never sees a blank error.
std::string AccountPageFlow::failureText(const std::optional<std::string>& error) const {
    if (!error || error->empty())
        return str(texts().accountDeletionFailed());
    return *error;
}

// redirected_ is never reset, so one flow sends the user away at most once, however often the page
// refreshes.
void AccountPageFlow::checkSignedIn() {
    AccountDetailsPort* p = port_();
    if (p == nullptr || p->isAuthenticated() || redirected_)
        return;
    redirected_ = true;
    hooks_.go(kSignedOutLocation);
}

// Shared with the devices and orders pages. A page opened directly has nothing under it to pop to,
// hence the fixed target.
void leavePage(AccountScreenHooks& hooks) {
    hooks.haptic();
    if (hooks.canPop())
        hooks.pop(std::nullopt);
    else
        hooks.go("/profile");
}

void AccountPageFlow::leave() {
    leavePage(hooks_);
}

void AccountPageFlow::tapDeleteAction() {
    hooks_.haptic();
    AccountDetailsPort* p = port_();
    if (p != nullptr && p->isGuest()) {
        platform::launch(this, signOutGuest());
        return;
    }
    // The state changes and changed() goes out before the animation, so the page can show the new
    // view first.
    showDeletePage_ = true;
    emit changed();
    hooks_.playForward();
}

// redirected_ must be set before the wait: the sign-out can trigger a page refresh, and
// checkSignedIn() would then open the login guide.
QCoro::Task<> AccountPageFlow::signOutGuest() {
    platform::OwnerGuard guard(this);
    AccountDetailsPort* p = port_();
    if (p == nullptr)
        co_return;
    // The sign-out is asked for: the page goes to the profile itself, not to its login guide.
    redirected_ = true;
    co_await guard(p->logoutLocally());
    hooks_.go("/profile");
}

void AccountPageFlow::typePassword(std::string text) {
    // An unchanged text sends no signal, which also stops a loop if the page writes the password
    // back into its field.
    if (text == password_)
        return;
    password_ = std::move(text);
    emit changed();
}

void AccountPageFlow::tapContinue() {
    // The debouncer is asked last, so a tap on a disabled button is not counted as one.
    if (!continueEnabled() || !env_.taps.allowTap("delete_account_continue"))
        return;
    platform::launch(this, continueDeletion());
}

QCoro::Task<> AccountPageFlow::continueDeletion() {
    platform::OwnerGuard guard(this);
    AccountDetailsPort* p = port_();
    if (p == nullptr)
        co_return;
    // The account type decides the path: a user-name account is finished here, while any other
    // only gets its code requested.
    if (p->hasUsername()) {
        const bool deleted = co_await guard(p->deleteUsernameAccount(password_));
        if (deleted) {
            co_await guard(finishDeletion());
            co_return;
        }
        hooks_.showError(failureText(lastErrorOfPort()));
        co_return;
    }
    const CodeRequestAnswer answer = co_await guard(p->sendAccountDeletionCode(password_));
    if (!answer.success) {
        // The reason comes from the answer itself here, while the user-name path above reads the
        // port's last error.
        hooks_.showError(failureText(answer.message));
        co_return;
    }
    codeSent_ = true;
    deletionError_.clear();
    emit changed();
    hooks_.playForward();
    // The cells exist once the step is shown; the resend link is offered at once.
    co_await guard(platform::sleepFor(env_.timers, kFocusDelay));
    // The user may have gone back during the 300 ms pause, and then there are no cells to focus.
    if (codeSent_)
        hooks_.focusCode();
}

// Waits 500 ms so that the success message can be seen before the page changes.
QCoro::Task<> AccountPageFlow::finishDeletion() {
    platform::OwnerGuard guard(this);
    hooks_.showSuccess(str(texts().accountDeletedSuccessfully()));
    co_await guard(platform::sleepFor(env_.timers, kLeavePause));
    hooks_.go("/profile");
}

void AccountPageFlow::tapVerify() {
    if (busy() || !env_.taps.allowTap("delete_account_verify"))
        return;
    verifyDeletionCode();
}

// The cells' completion enters here without tapVerify(), so the length is checked at this point.
// Five digits, for example, put an error under the cells and send no request.
void AccountPageFlow::verifyDeletionCode() {
    std::string code = hooks_.code();
    if (code.size() != 6) {
        deletionError_ = str(texts().enterVerificationCode());
        emit changed();
        return;
    }
    platform::launch(this, deleteWithCode(std::move(code)));
}

QCoro::Task<> AccountPageFlow::deleteWithCode(std::string code) {
    platform::OwnerGuard guard(this);
    AccountDetailsPort* p = port_();
    if (p == nullptr)
        co_return;
    const bool deleted = co_await guard(p->deleteAccount(password_, code));
    if (deleted) {
        co_await guard(finishDeletion());
        co_return;
    }
    // Read again through the port after the wait. With no error text, nothing matches and only the
    // general message appears.
    const std::optional<std::string> error = lastErrorOfPort();
    // A code problem is shown twice: under the cells, where codeEdited() clears it, and as the
    // page's error message.
    if (mentionsCodeProblem(error.value_or(""))) {
        deletionError_ = str(texts().invalidVerificationCode());
        emit changed();
    }
    hooks_.showError(failureText(error));
}

QCoro::Task<> AccountPageFlow::resendDeletionCode() {
    platform::OwnerGuard guard(this);
    if (!env_.taps.allowTap("resend_delete_code_button", kResendWindow))
        co_return;
    hooks_.haptic();
    AccountDetailsPort* p = port_();
    if (p == nullptr)
        co_return;
    const CodeRequestAnswer answer = co_await guard(p->sendAccountDeletionCode(password_));
    if (answer.success) {
        // The countdown starts only once a code is on its way, so a failed request does not make
        // the user wait to try again.
        countdown_.start();
        hooks_.showInfo(str(texts().verificationCodeSent()));
        co_return;
    }
    hooks_.showError(failureText(answer.message));
}

void AccountPageFlow::codeEdited() {
    if (deletionError_.empty())
        return;
    deletionError_.clear();
    emit changed();
}

void AccountPageFlow::back() {
    if (!codeSent_) {
        closeDeletePage();
        return;
    }
    // A second tap during the closing animation would start it again, so it is ignored until the
    // callback has run.
    if (closingCodeStep_)
        return;
    closingCodeStep_ = true;
    QPointer<AccountPageFlow> self(this);
    // The code step's state is kept until the animation ends, so the step stays visible while it
    // moves out. The callback can come after the flow is destroyed, hence the guarded pointer.
    hooks_.playBackward([self] {
        if (self.isNull())
            return;
        self->closingCodeStep_ = false;
        self->codeSent_ = false;
        self->deletionError_.clear();
        self->hooks_.clearCode();
        emit self->changed();
        self->hooks_.playForward();
    });
}

void AccountPageFlow::cancel() {
    closeDeletePage();
}

// Drops the password, so reopening the page starts with an empty one. back() comes here only when
// codeSent_ is already false.
void AccountPageFlow::closeDeletePage() {
    showDeletePage_ = false;
    password_.clear();
    emit changed();
}

std::optional<std::string> AccountPageFlow::lastErrorOfPort() const {
    AccountDetailsPort* p = port_();
    return p != nullptr ? p->lastError() : std::nullopt;
}

} // namespace corvalin::account
