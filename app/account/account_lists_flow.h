#pragma once

// The devices and orders pages' actions, widget-free: the loads (after the first frame, on
// pull-to-refresh, on the header's button, on retry), the removal of a device and the
// cancellation of an order, each with its message. The lists themselves stay in the provider;
// the pages read them through the port at every refresh.

#include "account/account_lists_port.h"
#include "account/account_screen_hooks.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <string>

namespace corvalin::account {

class AccountListsFlow : public QObject {
    Q_OBJECT

public:
    enum class List { devices, orders };

    AccountListsFlow(List list, AccountEnvironment env, AccountScreenHooks& hooks,
                     std::function<AccountListsPort*()> port, QObject* parent = nullptr);

    AccountListsPort* port() const { return port_(); }
    // The wall clock the relative times are measured against.
    std::chrono::system_clock::time_point now() const { return env_.timers.wallNow(); }
    List list() const { return list_; }

    // The back button: to the page under this one, else to the profile.
    void leave() { leavePage(hooks_); }
    // Loads the page's list; the orders only while signed in. Awaitable by pull-to-refresh.
    QCoro::Task<> refresh();
    // After the first frame: the load starts without being awaited.
    void firstFrameLoad();
    // The error state's retry: the provider's load, not awaited.
    void retry();

    // The device sheet's remove action (the sheet is already closed). A device without a
    // serial is refused here without a request.
    QCoro::Task<> removeDevice(Json device);
    // The order sheet's cancel action (the sheet is already closed). An order without an id
    // is refused here without a request.
    QCoro::Task<> cancelOrder(Json order);
    // After the serial went to the clipboard.
    void copied();

    const texts::AppLocalizations& texts() const { return *env_.texts(); }

private:
    QCoro::Task<> load(AccountListsPort& port);
    std::string failureText() const;

    List list_;
    AccountEnvironment env_;
    AccountScreenHooks& hooks_;
    std::function<AccountListsPort*()> port_;
};

// The message of a removal asked for without a serial.
inline constexpr std::string_view kDeviceIdMissing = "Device ID not found";

} // namespace corvalin::account
