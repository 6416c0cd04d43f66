/*
 * Joins one RegisterFlow to the two views of sign-up inside the shared form page. The views hand
 * input to the flow, and its changed signal leads back to the inherited refresh().
 */
#include "account/ui/register_screen.h"

#include "account/account_port.h"
#include "account/register_flow.h"
#include "account/ui/register_steps.h"

namespace corvalin::account {

RegisterScreen::RegisterScreen(bool fromPurchase, QWidget* parent) : AccountFormScreen(parent) {
    build(fromPurchase, AccountEnvironment::forPlace(this));
}

RegisterScreen::RegisterScreen(bool fromPurchase, AccountEnvironment env, QWidget* parent)
    : AccountFormScreen(parent) {
    build(fromPurchase, std::move(env));
}

RegisterScreen::~RegisterScreen() {
    // Passwords do not outlive the page.
    for (std::string* secret : {&flow_->password, &flow_->confirmation})
        secret->assign(secret->size(), '\0');
}

void RegisterScreen::build(bool fromPurchase, AccountEnvironment env) {
    setObjectName(QStringLiteral("register-screen"));
    // The flow comes first because both steps keep a reference to it, and the code step must exist
    // before its codeInput() can be handed to setUpViews().
    flow_ = new RegisterFlow(
        std::move(env), hooks_, [this] { return findAccountPort(this); }, fromPurchase, this);
    first_ = new RegisterFirstStep(*flow_);
    code_ = new RegisterCodeStep(*flow_);
    setUpViews([this] { flow_->back(); }, first_, 500, code_, code_->codeInput());
    connect(flow_, &RegisterFlow::changed, this, [this] { refresh(); });
}

// Both steps get the new texts, also the one not on view, so switching steps needs no further
// translation.
void RegisterScreen::retranslate() {
    first_->retranslate(flow_->texts());
    code_->retranslate(flow_->texts());
}

void RegisterScreen::refreshViews() {
    first_->refresh();
    code_->refresh();
}

bool RegisterScreen::secondViewShown() const {
    return flow_->codeStepShown();
}

} // namespace corvalin::account
