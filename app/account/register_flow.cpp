/*
 * Runs registration from the first form to the page that follows it. In user-name mode a submit
 * validates and registers in one go; in e-mail mode it validates, has a code sent, shows the code
 * step, and registers once the code is entered. Both paths end in finishRegistration. The screen
 * is driven through the hooks and redraws on changed, so state must be set before the signal is
 * emitted. The port is fetched through a function at each use, also after an await, and may be
 * null.
 */
#include "account/register_flow.h"

#include "platform/ascii_text.h"
#include "platform/coroutines.h"
#include "platform/one_shot.h"
#include "texts/app_localizations.h"

#include <QPointer>

#include <chrono>

namespace corvalin::account {
namespace {

constexpr std::chrono::milliseconds kEntryPause{500};
constexpr std::chrono::milliseconds kFocusDelay{300};
constexpr std::chrono::milliseconds kResendWindow{1000};

std::string str(std::string_view view) {
    return std::string(view);
}

} // namespace

// The countdown takes its timers from env_, not from the parameter, which has been moved from by
// then; env_ must therefore stay declared before countdown_. The hooks are held by reference and
// must outlive the flow.
RegisterFlow::RegisterFlow(AccountEnvironment env, AccountScreenHooks& hooks,
                           std::function<AccountPort*()> port, bool fromPurchase, QObject* parent)
    : QObject(parent), env_(std::move(env)), hooks_(hooks), port_(std::move(port)),
      fromPurchase_(fromPurchase), countdown_(env_.timers, [this] { emit changed(); }) {}

const texts::AppLocalizations& RegisterFlow::texts() const {
    return *env_.texts();
}

// The filter gets the previous text as well as the typed one, and the result replaces the stored
// text.
const std::string& RegisterFlow::typeUsername(std::string_view typed) {
    username = filterUsernameInput(username, typed);
    return username;
}

const std::string& RegisterFlow::typeInvite(std::string_view typed) {
    invite = filterInviteInput(invite, typed);
    return invite;
}

// A missing port and a missing bonus list both reach the rule as nullptr. The account:: prefix is
// needed because the plain name would find this member.
std::optional<std::int64_t> RegisterFlow::inviteBonusDays() const {
    AccountPort* p = port_();
    return account::inviteBonusDays(p != nullptr ? p->bonuses() : nullptr);
}

bool RegisterFlow::submitBusy() const {
    AccountPort* p = port_();
    return mode_ == SignupMode::username && p != nullptr && p->isLoading();
}

bool RegisterFlow::verifyBusy() const {
    AccountPort* p = port_();
    return p != nullptr && p->isLoading();
}

void RegisterFlow::selectMode(SignupMode mode) {
    if (mode == mode_)
        return;
    hooks_.haptic();
    mode_ = mode;
    emit changed();
}

void RegisterFlow::setAgeConfirmed(bool value) {
    hooks_.haptic();
    ageConfirmed = value;
    emit changed();
}

void RegisterFlow::setTermsAccepted(bool value) {
    hooks_.haptic();
    termsAccepted = value;
    emit changed();
}

// Checks all fields of the current mode before failing, so that every field error shows at once.
// Both the user-name and e-mail errors are reset first, or one from the other mode would linger
// and block the submit. Consents come last and one at a time: with a bad password and no age
// consent, only the password error appears.
bool RegisterFlow::validateFirstStep() {
    const auto& t = texts();
    usernameError_.reset();
    emailError_.reset();
    if (mode_ == SignupMode::username)
        usernameError_ = registerUsernameError(t, username);
    else
        emailError_ = registerEmailError(t, email);
    passwordError_ = registerPasswordError(t, password);
    confirmationError_ = registerConfirmationError(t, password, confirmation);
    emit changed();
    if (usernameError_ || emailError_ || passwordError_ || confirmationError_)
        return false;
    if (!ageConfirmed) {
        hooks_.showError(str(t.confirmLeast13YearsOld()));
        return false;
    }
    if (!termsAccepted) {
        hooks_.showError(str(t.acceptTermsUsePrivacyPolicy()));
        return false;
    }
    return true;
}

std::string RegisterFlow::failureText(const std::optional<std::string>& error) const {
    if (!error || error->empty())
        return str(texts().registrationFailed());
    return *error;
}

// The busy check comes first, so a tap made while busy never reaches the debouncer. In e-mail mode
// submitBusy() is false and the debouncer alone decides.
void RegisterFlow::tapSubmit() {
    if (submitBusy() || !env_.taps.allowTap("register_continue_button"))
        return;
    platform::launch(this, mode_ == SignupMode::username ? registerWithUsername() : sendCode());
}

QCoro::Task<> RegisterFlow::registerWithUsername() {
    platform::OwnerGuard guard(this);
    if (!validateFirstStep())
        co_return;
    AccountPort* p = portOrUnavailable(port_(), hooks_, texts());
    if (p == nullptr)
        co_return;
    const bool registered = co_await guard(p->registerAccount(
        std::nullopt, password, platform::trimmed(username), std::nullopt, trimmedOrNone(invite)));
    if (registered) {
        co_await guard(finishRegistration());
        co_return;
    }
    // The provider's failure is recognised by its wording, in any letter case: "Already taken"
    // gives the localized text, other errors are shown as they came, and an empty one becomes the
    // general failure text.
    const std::string error = lastErrorOf(port_()).value_or("");
    if (containsIgnoringCase(error, "already taken"))
        hooks_.showError(str(texts().usernameAlreadyTakenChooseAnother()));
    else
        hooks_.showError(failureText(error));
}

// A purchase waiting below gets true from pop and can go on; back() gives it false and the sign-in
// link no value. With nothing to pop, or outside a purchase, the dashboard opens.
QCoro::Task<> RegisterFlow::finishRegistration() {
    platform::OwnerGuard guard(this);
    hooks_.showSuccess(str(texts().registrationSuccessful()));
    co_await guard(platform::sleepFor(env_.timers, kEntryPause));
    if (fromPurchase_ && hooks_.canPop())
        hooks_.pop(true);
    else
        hooks_.go("/dashboard");
}

QCoro::Task<> RegisterFlow::sendCode() {
    platform::OwnerGuard guard(this);
    if (!validateFirstStep())
        co_return;
    AccountPort* p = portOrUnavailable(port_(), hooks_, texts());
    if (p == nullptr)
        co_return;
    const bool sent = co_await guard(p->sendRegistrationCode(platform::trimmed(email), password));
    if (!sent) {
        hooks_.showError(failureText(lastErrorOf(port_())));
        co_return;
    }
    // The step is marked as shown and announced before the forward animation starts. On a failed
    // send this point is not reached and the form stays.
    codeStepShown_ = true;
    codeError_.clear();
    emit changed();
    hooks_.playForward();
    // The cells exist once the step is shown; the resend link is offered at once.
    co_await guard(platform::sleepFor(env_.timers, kFocusDelay));
    // The user may have gone back during the 300 ms pause, and the cells must not take the focus
    // then.
    if (codeStepShown_)
        hooks_.focusCode();
}

void RegisterFlow::tapVerify() {
    if (verifyBusy() || !env_.taps.allowTap("verify_code_button"))
        return;
    verifyCode();
}

void RegisterFlow::verifyCode() {
    // Exactly six characters start the registration; a shorter or longer code sets the error under
    // the cells and sends nothing.
    if (hooks_.code().size() == 6) {
        platform::launch(this, verifyAndRegister());
        return;
    }
    codeError_ = str(texts().enterVerificationCode());
    emit changed();
}

// E-mail, password and invite are read from the fields again, not from a copy kept when the code
// was sent. The user name is left empty in this mode.
QCoro::Task<> RegisterFlow::verifyAndRegister() {
    platform::OwnerGuard guard(this);
    AccountPort* p = portOrUnavailable(port_(), hooks_, texts());
    if (p == nullptr)
        co_return;
    const std::string code = hooks_.code();
    const bool registered = co_await guard(p->registerAccount(
        platform::trimmed(email), password, std::nullopt, code, trimmedOrNone(invite)));
    if (registered) {
        co_await guard(finishRegistration());
        co_return;
    }
    const std::optional<std::string> error = lastErrorOf(port_());
    const std::string text = error.value_or("");
    // Either word marks the code as the culprit, so the error goes under the cells as well as into
    // a message. Other failures show the message alone.
    if (containsIgnoringCase(text, "verification") || containsIgnoringCase(text, "invalid")) {
        codeError_ = str(texts().invalidVerificationCode());
        emit changed();
        hooks_.showError(codeError_);
        co_return;
    }
    hooks_.showError(error.value_or(str(texts().registrationFailed())));
}

QCoro::Task<> RegisterFlow::resendCode() {
    platform::OwnerGuard guard(this);
    if (!env_.taps.allowTap("resend_code_button", kResendWindow))
        co_return;
    hooks_.haptic();
    AccountPort* p = port_();
    if (p == nullptr)
        co_return;
    const bool sent = co_await guard(p->sendRegistrationCode(platform::trimmed(email), password));
    if (sent) {
        // Started only after a successful send, so a failed one leaves the link available for
        // another try.
        countdown_.start();
        hooks_.showInfo(str(texts().verificationCodeSent()));
        co_return;
    }
    const auto error = lastErrorOf(port_());
    hooks_.showError(error.value_or(str(texts().registrationFailed())));
}

void RegisterFlow::codeEdited() {
    if (codeError_.empty())
        return;
    codeError_.clear();
    emit changed();
}

// Leaves one level at a time: the code step first, then the page. Outside a purchase it goes to
// the profile even if a page could be popped.
void RegisterFlow::back() {
    if (codeStepShown_) {
        closeCodeStep();
        return;
    }
    if (fromPurchase_ && hooks_.canPop()) {
        hooks_.pop(false);
        return;
    }
    hooks_.go("/profile");
}

void RegisterFlow::openSignIn() {
    hooks_.haptic();
    if (hooks_.canPop())
        hooks_.pop(std::nullopt);
    else
        hooks_.go("/login");
}

// closing_ swallows further back taps until the animation ends. The step's state is cleared in the
// callback, so the cells keep their content while they slide away.
void RegisterFlow::closeCodeStep() {
    if (closing_)
        return;
    closing_ = true;
    // The animation may end after the flow is destroyed, so the callback holds a guarded pointer
    // instead of this.
    QPointer<RegisterFlow> self(this);
    hooks_.playBackward([self] {
        if (self.isNull())
            return;
        self->closing_ = false;
        self->codeStepShown_ = false;
        self->codeError_.clear();
        self->hooks_.clearCode();
        emit self->changed();
    });
}

} // namespace corvalin::account
