/*
 * Connects one `LoginFlow` to the sign-in and reset forms: the forms write input into the flow,
 * and its `changed` signal brings the page back to refresh both.
 */
#include "account/ui/login_screen.h"

#include "account/account_port.h"
#include "account/login_flow.h"
#include "account/ui/login_forms.h"

namespace corvalin::account {

LoginScreen::LoginScreen(QWidget* parent) : AccountFormScreen(parent) {
    build(AccountEnvironment::forPlace(this));
}

LoginScreen::LoginScreen(AccountEnvironment env, QWidget* parent) : AccountFormScreen(parent) {
    build(std::move(env));
}

LoginScreen::~LoginScreen() {
    // Passwords do not outlive the page.
    for (std::string* secret : {&flow_->password, &flow_->newPassword, &flow_->confirmation})
        secret->assign(secret->size(), '\0');
}

void LoginScreen::build(AccountEnvironment env) {
    setObjectName(QStringLiteral("login-screen"));
    // The flow comes first because both forms bind a reference to it. The port is looked up at
    // each call, not stored.
    flow_ = new LoginFlow(
        std::move(env), hooks_, [this] { return findAccountPort(this); }, this);
    signIn_ = new SignInForm(*flow_);
    reset_ = new ResetForm(*flow_);
    setUpViews([this] { flow_->back(); }, signIn_, 800, reset_, reset_->codeInput());
    connect(flow_, &LoginFlow::changed, this, [this] { refresh(); });
}

void LoginScreen::retranslate() {
    signIn_->retranslate(flow_->texts());
    reset_->retranslate(flow_->texts());
}

void LoginScreen::refreshViews() {
    signIn_->refresh();
    reset_->refresh();
}

bool LoginScreen::secondViewShown() const {
    return flow_->resetFormShown();
}

} // namespace corvalin::account
