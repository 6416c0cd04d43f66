/*
 * Runs the actions of the devices and orders pages: each one looks up the port, starts the
 * provider's operation and reports the outcome through the page's hooks. One class serves both
 * pages, and list_ decides which list is loaded. The lists stay in the port, so nothing here has
 * to be updated after a load.
 */
#include "account/account_lists_flow.h"

#include "account/device_rules.h"
#include "account/order_rules.h"
#include "platform/coroutines.h"
#include "texts/app_localizations.h"

namespace corvalin::account {

// The hooks are held by reference and must outlive the flow.
AccountListsFlow::AccountListsFlow(List list, AccountEnvironment env, AccountScreenHooks& hooks,
                                   std::function<AccountListsPort*()> port, QObject* parent)
    : QObject(parent), list_(list), env_(std::move(env)), hooks_(hooks), port_(std::move(port)) {}

QCoro::Task<> AccountListsFlow::load(AccountListsPort& port) {
    if (list_ == List::devices)
        return port.loadDevices();
    return port.loadOrders();
}

QCoro::Task<> AccountListsFlow::refresh() {
    platform::OwnerGuard guard(this);
    AccountListsPort* p = port_();
    // Only orders need a sign-in here; the device list is requested either way.
    if (p == nullptr || (list_ == List::orders && !p->isAuthenticated()))
        co_return;
    co_await guard(load(*p));
}

void AccountListsFlow::firstFrameLoad() {
    platform::launch(this, refresh());
}

// Goes straight to load(), without the sign-in check of refresh().
void AccountListsFlow::retry() {
    AccountListsPort* p = port_();
    if (p != nullptr)
        platform::launch(this, load(*p));
}

// Looks the port up afresh, since callers come here after a wait. Without a port or an error, the
// general text is used.
std::string AccountListsFlow::failureText() const {
    AccountListsPort* p = port_();
    const std::optional<std::string> error = p != nullptr ? p->lastError() : std::nullopt;
    return error.value_or(std::string(texts().somethingWentWrong()));
}

QCoro::Task<> AccountListsFlow::removeDevice(Json device) {
    platform::OwnerGuard guard(this);
    const std::string serial = DeviceEntry::from(device).serial;
    // Checked before the port, so the message appears even without a provider.
    if (serial.empty()) {
        hooks_.showError(std::string(kDeviceIdMissing));
        co_return;
    }
    AccountListsPort* p = port_();
    if (p == nullptr)
        co_return;
    const bool removed = co_await guard(p->removeDevice(serial));
    if (removed)
        hooks_.showSuccess(std::string(texts().deviceRemovedSuccessfully()));
    else
        hooks_.showError(failureText());
}

QCoro::Task<> AccountListsFlow::cancelOrder(Json order) {
    platform::OwnerGuard guard(this);
    const std::string id = orderIdText(order);
    AccountListsPort* p = port_();
    // Unlike a device without a serial, an order without an id ends quietly, with no message.
    if (p == nullptr || id.empty())
        co_return;
    const bool cancelled = co_await guard(p->cancelOrder(id));
    if (cancelled)
        hooks_.showSuccess(std::string(texts().orderCancelledSuccessfully()));
    else
        hooks_.showError(failureText());
}

void AccountListsFlow::copied() {
    hooks_.showSuccess(std::string(texts().copiedToClipboard()));
}

} // namespace corvalin::account
