/*
 * Chooses which of four stacked pages to show from the state of the port and the flow, and keeps
 * that choice current. build() makes the flow and the lasting pages once; Show and ParentChange
 * then look up the port and theme, set the texts and refresh at once. Changes of the port, the
 * flow or the theme go through queuedRefresh_, which ends in refresh(). The deletion steps are
 * kept and updated in place, while the account view is replaced whenever a refresh gets as far as
 * showing it.
 */
#include "account/ui/account_screen.h"

#include "account/account_details_port.h"
#include "account/account_details_rules.h"
#include "account/account_page_flow.h"
#include "account/ui/account_deletion_steps.h"
#include "account/ui/account_pages_parts.h"
#include "account/ui/account_view.h"
#include "account/ui/profile_ui_helpers.h"
#include "account/ui/queued_refresh.h"
#include "platform/haptics.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvalin::account {

AccountScreen::AccountScreen(QWidget* parent) : QWidget(parent) {
    build(AccountEnvironment::forPlace(this));
}

AccountScreen::AccountScreen(AccountEnvironment env, QWidget* parent) : QWidget(parent) {
    build(std::move(env));
}

void AccountScreen::build(AccountEnvironment env) {
    setObjectName(QStringLiteral("account-screen"));
    shell::updateResponsiveMetrics(this);
    // flow_ has to exist before the deletion steps, which are constructed with *flow_. It gets a
    // way to look up the port instead of a pointer, so the answer follows the place the screen has
    // when asked.
    flow_ = new AccountPageFlow(
        std::move(env), hooks_,
        [this]() -> AccountDetailsPort* { return findAccountDetailsPort(this); }, this);
    connect(flow_, &AccountPageFlow::changed, this, &AccountScreen::scheduleRefresh);

    stack_ = new QStackedLayout(this);
    unavailable_ = new QWidget(this);
    unavailable_->setObjectName(QStringLiteral("account-unavailable"));
    // Stays empty until retranslate() puts the message in.
    new QVBoxLayout(unavailable_);
    signedOut_ = new QWidget(this);
    signedOut_->setObjectName(QStringLiteral("account-signed-out"));
    viewHolder_ = new QWidget(this);
    auto* holder = new QVBoxLayout(viewHolder_);
    holder->setContentsMargins(0, 0, 0, 0);

    deletePage_ = new AccountPage([this] { flow_->back(); }, this);
    deletePage_->setObjectName(QStringLiteral("account-delete-page"));
    deletePage_->setDanger(true);
    auto* steps = new QWidget;
    auto* stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    passwordStep_ = new DeletionPasswordStep(*flow_, steps);
    codeStep_ = new DeletionCodeStep(*flow_, steps);
    stepColumn->addWidget(passwordStep_);
    stepColumn->addWidget(codeStep_);
    pane_ = new TransitionPane(steps, 600, true);
    deletePage_->column()->addWidget(pane_);
    deletePage_->column()->addStretch(1);
    // flow_ was given hooks_ before these two widgets existed, so they are handed to the hooks
    // here.
    hooks_.setSecondView(pane_);
    hooks_.setCodeInput(codeStep_->codeInput());

    // The cast gives the braced list a single element type, without which the loop does not
    // compile.
    for (QWidget* page :
         {unavailable_, signedOut_, viewHolder_, static_cast<QWidget*>(deletePage_)})
        stack_->addWidget(page);
}

AccountScreen::~AccountScreen() = default;

bool AccountScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    // The port and the theme are looked up from the screen's place in the widget tree, so a new
    // parent needs the same work as being shown. bind() runs first so that changes after this
    // refresh are heard.
    case QEvent::Show:
    case QEvent::ParentChange:
        bind();
        retranslate();
        refresh();
        break;
    case QEvent::LanguageChange:
        retranslate();
        scheduleRefresh();
        break;
    case QEvent::Resize:
        shell::updateResponsiveMetrics(this);
        break;
    default:
        break;
    }
    return handled;
}

// Calling this again adds no second connection: a port already bound is skipped, and the theme is
// connected once. boundPort_ reads as null after its port is destroyed, so a successor counts as a
// change. With no port, the old connection is dropped and none replaces it.
void AccountScreen::bind() {
    AccountDetailsPort* port = findAccountDetailsPort(this);
    if (port != boundPort_.data()) {
        disconnect(portConnection_);
        boundPort_ = port;
        if (port != nullptr)
            portConnection_ =
                connect(port, &AccountDetailsPort::changed, this, &AccountScreen::scheduleRefresh);
    }
    if (!themeConnection_) {
        if (shell::Theme* theme = shell::findTheme(this))
            themeConnection_ =
                connect(theme, &shell::Theme::changed, this, &AccountScreen::scheduleRefresh);
    }
}

void AccountScreen::scheduleRefresh() {
    queuedRefresh_.schedule();
}

void AccountScreen::retranslate() {
    const texts::AppLocalizations& t = flow_->texts();
    passwordStep_->retranslate(t);
    codeStep_->retranslate(t);
    // Null on the first call, when the layout is still empty. takeAt() gives up the item without
    // deleting its widget, so both are deleted here.
    QLayoutItem* old = unavailable_->layout()->takeAt(0);
    if (old != nullptr) {
        delete old->widget();
        delete old;
    }
    QWidget* message = makeServiceUnavailable(qs(t.serviceUnavailable()), unavailable_,
                                              "account-service-unavailable");
    unavailable_->layout()->addWidget(new shell::PageFrame(message, std::nullopt, unavailable_));
}

// The order of the checks matters: the port must exist before it is asked about the sign-in, and a
// signed-out user sees neither the deletion page nor the details. The metrics are updated first
// because the account view fixes its scaled sizes while it is made.
void AccountScreen::refresh() {
    shell::updateResponsiveMetrics(this);
    AccountDetailsPort* port = flow_->port();
    if (port == nullptr) {
        stack_->setCurrentWidget(unavailable_);
        return;
    }
    if (!port->isAuthenticated()) {
        stack_->setCurrentWidget(signedOut_);
        flow_->checkSignedIn();
        return;
    }
    if (flow_->deletePageShown()) {
        // codeSent() shows one step and hides the other: false gives the password step, true the
        // code step.
        passwordStep_->setVisible(!flow_->codeSent());
        codeStep_->setVisible(flow_->codeSent());
        passwordStep_->refresh();
        codeStep_->refresh();
        stack_->setCurrentWidget(deletePage_);
        return;
    }
    rebuildAccountView(*port);
    stack_->setCurrentWidget(viewHolder_);
}

void AccountScreen::rebuildAccountView(AccountDetailsPort& port) {
    const texts::AppLocalizations& t = flow_->texts();
    AccountViewActions actions;
    // The callbacks are kept by widgets of the view, so they check that the screen still exists
    // before using it.
    QPointer<AccountScreen> self(this);
    actions.back = [self] {
        if (self)
            self->flow_->leave();
    };
    actions.copy = [self](const std::string& text, const std::string& message) {
        if (self)
            self->copy(text, message);
    };
    actions.deleteAction = [self] {
        if (self)
            self->flow_->tapDeleteAction();
    };
    // The old view may be the sender of the click that led here, so it is deleted later, from the
    // event loop. Hiding it at once takes it out of the layout, so the two views do not share the
    // space meanwhile.
    if (accountView_ != nullptr) {
        accountView_->hide();
        accountView_->deleteLater();
    }
    accountView_ =
        makeAccountView(accountDetailsOf(port, t), qs(t.userInfo()), qs(t.accountInformation()),
                        qs(t.deleteAccount()), actions, viewHolder_);
    viewHolder_->layout()->addWidget(accountView_);
}

void AccountScreen::copy(const std::string& text, const std::string& message) {
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    hooks_.showSuccess(message);
}

} // namespace corvalin::account
