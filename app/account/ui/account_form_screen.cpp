/*
 * Runs the shared life of a form page with two views. A subclass hands its views to setUpViews()
 * once; after that, showing, reparenting and language changes set the texts again and refresh the
 * page. refresh() first binds to the port found from this widget, then shows one pane or the other
 * and lets the subclass fill in its views.
 */
#include "account/ui/account_form_screen.h"

#include "account/account_port.h"
#include "shell/ui/responsive_update.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvalin::account {

void AccountFormScreen::setUpViews(std::function<void()> onBack, QWidget* first,
                                   int firstEntranceMs, QWidget* second, shell::CodeInput* code) {
    page_ = new AccountPage(std::move(onBack), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    firstPane_ = new TransitionPane(first, firstEntranceMs, false);
    secondPane_ = new TransitionPane(second, 600, true);
    page_->column()->addWidget(firstPane_);
    page_->column()->addWidget(secondPane_);
    secondPane_->hide();
    hooks_.setSecondView(secondPane_);
    hooks_.setCodeInput(code);
}

bool AccountFormScreen::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // The entrance plays once; showing the page again later only refreshes it.
        if (!entered_ && firstPane_ != nullptr) {
            entered_ = true;
            firstPane_->playForward();
        }
        [[fallthrough]];
    case QEvent::ParentChange:
    case QEvent::LanguageChange:
        // These events can arrive before setUpViews(), while the panes that refresh() uses are
        // still null.
        if (page_ != nullptr) {
            retranslate();
            refresh();
        }
        break;
    case QEvent::Resize:
        shell::updateResponsiveMetrics(this);
        break;
    default:
        break;
    }
    return handled;
}

void AccountFormScreen::bindPort() {
    AccountPort* port = findAccountPort(this);
    // A new parent can bring another port. Comparing first spares the reconnection on the many
    // refreshes that find the same one.
    if (port == boundPort_.data())
        return;
    disconnect(portConnection_);
    boundPort_ = port;
    if (port != nullptr)
        portConnection_ = connect(port, &AccountPort::changed, this, [this] { refresh(); });
}

void AccountFormScreen::refresh() {
    bindPort();
    const bool second = secondViewShown();
    firstPane_->setVisible(!second);
    secondPane_->setVisible(second);
    refreshViews();
}

} // namespace corvalin::account
