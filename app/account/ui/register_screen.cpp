#include "account/ui/register_screen.h"

#include "account/account_port.h"
#include "account/register_flow.h"
#include "account/ui/register_steps.h"
#include "shell/ui/responsive_update.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvalin::account {

RegisterScreen::RegisterScreen(bool fromPurchase, QWidget* parent) : QWidget(parent) {
    build(fromPurchase, AccountEnvironment::forPlace(this));
}

RegisterScreen::RegisterScreen(bool fromPurchase, AccountEnvironment env, QWidget* parent)
    : QWidget(parent) {
    build(fromPurchase, std::move(env));
}

RegisterScreen::~RegisterScreen() {
    // Passwords do not outlive the page.
    if (flow_ != nullptr) {
        flow_->password.assign(flow_->password.size(), '\0');
        flow_->confirmation.assign(flow_->confirmation.size(), '\0');
    }
}

void RegisterScreen::build(bool fromPurchase, AccountEnvironment env) {
    setObjectName(QStringLiteral("register-screen"));
    flow_ = new RegisterFlow(
        std::move(env), hooks_, [this] { return findAccountPort(this); }, fromPurchase, this);
    page_ = new AccountPage([this] { flow_->back(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    first_ = new RegisterFirstStep(*flow_);
    code_ = new RegisterCodeStep(*flow_);
    firstPane_ = new TransitionPane(first_, 500, false);
    codePane_ = new TransitionPane(code_, 600, true);
    page_->column()->addWidget(firstPane_);
    page_->column()->addWidget(codePane_);
    codePane_->hide();
    hooks_.setSecondView(codePane_);
    hooks_.setCodeInput(code_->codeInput());
    connect(flow_, &RegisterFlow::changed, this, [this] { refresh(); });
}

bool RegisterScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (!entered_) {
            entered_ = true;
            firstPane_->playForward();
        }
        [[fallthrough]];
    case QEvent::ParentChange:
    case QEvent::LanguageChange:
        retranslate();
        break;
    case QEvent::Resize:
        shell::updateResponsiveMetrics(this);
        break;
    default:
        break;
    }
    return handled;
}

void RegisterScreen::retranslate() {
    first_->retranslate(flow_->texts());
    code_->retranslate(flow_->texts());
    refresh();
}

void RegisterScreen::bindPort() {
    AccountPort* port = findAccountPort(this);
    if (port == boundPort_.data())
        return;
    disconnect(portConnection_);
    boundPort_ = port;
    if (port != nullptr)
        portConnection_ = connect(port, &AccountPort::changed, this, [this] { refresh(); });
}

void RegisterScreen::refresh() {
    bindPort();
    const bool codeShown = flow_->codeStepShown();
    firstPane_->setVisible(!codeShown);
    codePane_->setVisible(codeShown);
    first_->refresh();
    code_->refresh();
}

} // namespace corvalin::account
