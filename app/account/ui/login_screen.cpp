#include "account/ui/login_screen.h"

#include "account/account_port.h"
#include "account/login_flow.h"
#include "account/ui/login_forms.h"
#include "shell/ui/responsive_update.h"
#include "texts/app_localizations.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvalin::account {

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    build(AccountEnvironment::forPlace(this));
}

LoginScreen::LoginScreen(AccountEnvironment env, QWidget* parent) : QWidget(parent) {
    build(std::move(env));
}

LoginScreen::~LoginScreen() {
    // Passwords do not outlive the page.
    if (flow_ != nullptr) {
        flow_->password.assign(flow_->password.size(), '\0');
        flow_->newPassword.assign(flow_->newPassword.size(), '\0');
        flow_->confirmation.assign(flow_->confirmation.size(), '\0');
    }
}

void LoginScreen::build(AccountEnvironment env) {
    setObjectName(QStringLiteral("login-screen"));
    flow_ = new LoginFlow(
        std::move(env), hooks_, [this] { return findAccountPort(this); }, this);
    page_ = new AccountPage([this] { flow_->back(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    signIn_ = new SignInForm(*flow_);
    reset_ = new ResetForm(*flow_);
    signInPane_ = new TransitionPane(signIn_, 800, false);
    resetPane_ = new TransitionPane(reset_, 600, true);
    page_->column()->addWidget(signInPane_);
    page_->column()->addWidget(resetPane_);
    resetPane_->hide();
    hooks_.setSecondView(resetPane_);
    hooks_.setCodeInput(reset_->codeInput());
    connect(flow_, &LoginFlow::changed, this, [this] { refresh(); });
}

bool LoginScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (!entered_) {
            entered_ = true;
            signInPane_->playForward();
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

void LoginScreen::retranslate() {
    if (flow_ != nullptr) {
        const texts::AppLocalizations& texts = flow_->texts();
        signIn_->retranslate(texts);
        reset_->retranslate(texts);
    }
    refresh();
}

void LoginScreen::bindPort() {
    AccountPort* port = findAccountPort(this);
    if (port == boundPort_.data())
        return;
    disconnect(portConnection_);
    boundPort_ = port;
    if (port != nullptr)
        portConnection_ = connect(port, &AccountPort::changed, this, [this] { refresh(); });
}

void LoginScreen::refresh() {
    bindPort();
    const bool resetShown = flow_->resetFormShown();
    signInPane_->setVisible(!resetShown);
    resetPane_->setVisible(resetShown);
    signIn_->refresh();
    reset_->refresh();
}

} // namespace corvalin::account
