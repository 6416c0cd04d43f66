/*
 * Runs the sign-in page and its password reset. A tap passes the busy check and the debouncer,
 * then launches a coroutine that validates the entries, calls the account port and reports through
 * the hooks. The reset form has two steps held in resetStep_: 0 asks for a code, 1 sends the code
 * with the new password. The port is fetched through port_() when needed, and again after a call
 * to read its error.
 */
#include "account/login_flow.h"

#include "platform/ascii_text.h"
#include "platform/coroutines.h"
#include "platform/one_shot.h"
#include "texts/app_localizations.h"

#include <chrono>

namespace corvalin::account {
namespace {

constexpr std::chrono::milliseconds kEntryPause{500};

std::string str(std::string_view view) {
    return std::string(view);
}

} // namespace

LoginFlow::LoginFlow(AccountEnvironment env, AccountScreenHooks& hooks,
                     std::function<AccountPort*()> port, QObject* parent)
    : QObject(parent), env_(std::move(env)), hooks_(hooks), port_(std::move(port)) {}

const texts::AppLocalizations& LoginFlow::texts() const {
    // The table is fetched at every use, so messages follow the language in force. `texts` must be
    // set and must not answer null.
    return *env_.texts();
}

// No port counts as not busy, so a tap still reaches submitLogin, which handles the missing port.
bool LoginFlow::busy() const {
    AccountPort* p = port_();
    return p != nullptr && p->isLoading();
}

api::DiscoveryFailureTexts LoginFlow::failureTexts() const {
    const auto& t = texts();
    const std::string& address = env_.supportAddress;
    api::DiscoveryFailureTexts out;
    out.serverUnreachable = t.serverCurrentlyUnreachableTryAgain(address);
    out.noNetwork = t.noNetworkConnectionContactSupport(address);
    out.cloudflareBlocked = t.networkRestrictedCloudflareCdnBlocked(address);
    out.bitlyBlocked = t.networkRestrictedUrlShortenerService(address);
    out.githubBlocked = t.networkRestrictedContentDeliveryServices(address);
    out.unknown = t.connectionFailedDueUnknownError(address);
    return out;
}

void LoginFlow::tapSignIn() {
    // busy() comes first: a tap during a running request never reaches the debouncer.
    if (busy() || !env_.taps.allowTap("login_button"))
        return;
    platform::launch(this, submitLogin());
}

QCoro::Task<> LoginFlow::submitLogin() {
    platform::OwnerGuard guard(this);
    identifierError_ = account::identifierError(texts(), identifier);
    passwordError_ = signInPasswordError(texts(), password);
    // Both errors are set before this signal, so both fields can show one at once; it is also sent
    // when they pass, which clears earlier errors.
    emit changed();
    if (identifierError_ || passwordError_)
        co_return;
    AccountPort* p = portOrUnavailable(port_(), hooks_, texts());
    if (p == nullptr)
        co_return;
    // Trimmed as in the validation; the password goes exactly as typed, since blanks count there.
    const std::string id = platform::trimmed(identifier);
    const bool signedIn = co_await guard(
        p->login(id, password, str(texts().connectingToServerPleaseWait()), failureTexts()));
    if (signedIn) {
        hooks_.showSuccess(str(texts().welcomeBack()));
        // The pause runs on env_.timers, so virtual time can drive it.
        co_await guard(platform::sleepFor(env_.timers, kEntryPause));
        hooks_.go("/dashboard");
        co_return;
    }
    const auto error = lastErrorOf(port_());
    hooks_.showError(error.value_or(str(texts().loginFailed())));
}

void LoginFlow::openResetForm() {
    hooks_.haptic();
    const std::string text = platform::trimmed(identifier);
    const bool usernameShaped = !text.empty() && !looksLikeEmail(text) && isValidUsername(text);
    if (usernameShaped)
        hooks_.showInfo(str(texts().accountRegisteredUsernameHasNo()));
    resetFormShown_ = true;
    resetEmail = usernameShaped ? std::string() : text;
    resetEmailError_.reset();
    emit changed();
    hooks_.playForward();
}

void LoginFlow::tapResetStep() {
    if (busy() || !env_.taps.allowTap("reset_password_button"))
        return;
    hooks_.haptic();
    // Both steps share one button and one debouncer key, so a quick second tap cannot run into the
    // next step.
    platform::launch(this, resetStep_ == 1 ? resetPassword() : requestResetCode());
}

QCoro::Task<> LoginFlow::requestResetCode() {
    platform::OwnerGuard guard(this);
    resetEmailError_ = account::resetEmailError(texts(), resetEmail);
    emit changed();
    if (resetEmailError_)
        co_return;
    // Checked only once the e-mail passes, and shown as a message rather than a field error.
    if (auto problem = resetPasswordsProblem(texts(), newPassword, confirmation)) {
        hooks_.showError(*problem);
        co_return;
    }
    AccountPort* p = portOrUnavailable(port_(), hooks_, texts());
    if (p == nullptr)
        co_return;
    const CodeRequestAnswer answer =
        co_await guard(p->sendPasswordResetCode(platform::trimmed(resetEmail), newPassword));
    if (answer.success) {
        hooks_.showSuccess(str(texts().weveSent6DigitCode()));
        // Only success moves on to the code step; after a failure the form and its entries stay
        // for another try. The new password must stay too, as resetPassword sends it again with
        // the code.
        resetStep_ = 1;
        emit changed();
        co_return;
    }
    hooks_.showError(answer.message.value_or(str(texts().somethingWentWrong())));
}

QCoro::Task<> LoginFlow::resetPassword() {
    platform::OwnerGuard guard(this);
    const std::string code = hooks_.code();
    // An unfilled cell makes the joined text shorter: "12345" has size 5 and stops here without a
    // call.
    if (code.size() != 6) {
        hooks_.showError(str(texts().enterVerificationCode()));
        co_return;
    }
    AccountPort* p = port_();
    if (p == nullptr)
        co_return;
    const bool done =
        co_await guard(p->resetPassword(platform::trimmed(resetEmail), newPassword, code));
    if (done) {
        hooks_.showSuccess(str(texts().passwordResetSuccessfully()));
        hooks_.go("/dashboard");
        co_return;
    }
    const auto error = lastErrorOf(port_());
    hooks_.showError(error.value_or(str(texts().somethingWentWrong())));
}

void LoginFlow::back() {
    if (!resetFormShown_) {
        hooks_.go("/profile");
        return;
    }
    // Goes back one level at a time: code step, reset form, sign-in view, profile. The entries are
    // kept here, so a new code can be requested without retyping.
    if (resetStep_ == 1) {
        resetStep_ = 0;
        emit changed();
        return;
    }
    closeResetForm();
}

void LoginFlow::closeResetForm() {
    // Stays set until the slide has finished, so pressing back again meanwhile does not start a
    // second one.
    if (closing_)
        return;
    closing_ = true;
    // The hooks hold the callback until the slide ends, and the flow may be gone by then; the
    // QPointer turns null in that case.
    QPointer<LoginFlow> self(this);
    hooks_.playBackward([self] {
        if (self.isNull())
            return;
        self->closing_ = false;
        // Cleared only now, so the form keeps its contents while it slides out and opens at step 0
        // next time.
        self->resetFormShown_ = false;
        self->resetStep_ = 0;
        self->resetEmail.clear();
        self->newPassword.clear();
        self->confirmation.clear();
        self->resetEmailError_.reset();
        self->hooks_.clearCode();
        emit self->changed();
    });
}

} // namespace corvalin::account
