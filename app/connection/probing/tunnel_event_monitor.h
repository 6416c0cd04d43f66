#pragma once

#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace corvalin::connection {

// Makes the shared HTTP client drop its pooled connections whenever the way to the network
// may have changed: the tunnel reaching "STARTED", "STOPPED" or "INVALID", a change of the set
// of network connections (a VPN coming or going is not one), and the app coming back from the
// background. Resets are at least one second apart; one asked for sooner is dropped, not
// delayed. One per process; the app root attaches it to the tunnel controller.
class TunnelEventMonitor : public QObject {
    Q_OBJECT

public:
    struct Seams {
        platform::Connectivity* connectivity = nullptr;    // none: no connectivity stream
        std::function<void()> resetAction;                 // none: resetSharedHttpClient
        platform::Timers* timers = nullptr;                // the clock; none: the system timers
        platform::AppLifecycleSource* lifecycle = nullptr; // none: the process's source
        std::chrono::milliseconds throttle{1000};
    };

    explicit TunnelEventMonitor(Seams seams, QObject* parent = nullptr);
    ~TunnelEventMonitor() override;

    // The process's one monitor, over the app's connectivity and the shared HTTP client.
    static TunnelEventMonitor& instance();

    // `controller` announces its changes with a `changed()` signal; `status` reads its status.
    void attachTunnelMonitor(QObject* controller, std::function<std::string()> status);
    void detachTunnelMonitor();

    void resetOnNetworkChange(const platform::ConnectionKinds& kinds);
    void resetOnTunnelChange();
    void resetOnResume(platform::AppLifecycleState state);
    void requestClientReset();

    int resetCount() const { return resets_; }

private slots:
    void onControllerChanged();

private:
    Seams seams_;
    platform::Timers& timers_;
    platform::AppLifecycleSource& lifecycle_;
    QPointer<QObject> controller_;
    QMetaObject::Connection controllerConnection_;
    std::function<std::string()> status_;
    std::optional<std::string> lastStatus_;
    bool firstChangeSeen_ = false;
    platform::ConnectivityBroadcast::Subscription connectivitySubscription_;
    std::optional<std::set<std::string>> lastNetworkSet_;
    QMetaObject::Connection lifecycleConnection_;
    bool wasInBackground_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastReset_;
    int resets_ = 0;
};

} // namespace corvalin::connection
