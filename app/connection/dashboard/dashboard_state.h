#pragma once

// The dashboard's widget-free state: every road that changes the tunnel on the user's behalf
// (the connect control, a restart after a zone choice, a route-mode change), the watch of the
// membership's end while connected, and the connection attention watcher. The dashboard
// screen shows this state and forwards its actions; tests drive it without a window.

#include "connection/dashboard/connection_attention.h"
#include "connection/dashboard/dashboard_ports.h"
#include "platform/app_lifecycle.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::platform {
class Connectivity;
}
namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::connection {

class KwtProvider;

// What the dashboard's state works with. The pointers may be none where the app has no such
// object; the functions default to the process's own.
struct DashboardServices {
    KwtProvider* tunnel = nullptr;
    ConnectAccount* account = nullptr;
    ConnectSettings* settings = nullptr;
    platform::Connectivity* connectivity = nullptr;    // none: connectivity counts as present
    platform::Timers* timers = nullptr;                // none: the system timers
    platform::AppLifecycleSource* lifecycle = nullptr; // none: the process's source
    AttentionDialogHost* attentionDialogs = nullptr;
    // Prepares a fetched configuration for a start; none: `ConfigHelper::prepareConfig`.
    std::function<QCoro::Task<std::string>(std::string config, std::optional<std::string> zone)>
        prepareConfig;
    // Turns the tunnel's cache file off; none: `ConfigHelper::disableCacheFile`.
    std::function<std::string(const std::string&)> disableCacheFile;
    // Goes to a location; none: the router above the context.
    std::function<void(QObject* context, const std::string& location)> navigate;
};

// The app's own objects found from a place in the UI tree, with adapters kept alive by the
// returned holder.
struct AppDashboardServices {
    DashboardServices services;
    std::unique_ptr<ConnectAccount> account;
    std::unique_ptr<ConnectSettings> settings;
};
AppDashboardServices dashboardServicesFor(const QObject* place);

class DashboardState : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRecheckDelay{5000};
    static constexpr std::chrono::milliseconds kExpiryCheckInterval{60000};
    static constexpr std::chrono::milliseconds kStopPollInterval{200};
    static constexpr int kStopPolls = 20;
    static constexpr std::chrono::milliseconds kExpiryStopPollInterval{100};
    static constexpr int kExpiryStopPolls = 20;

    // `context` is the screen: messages and navigation go there while it exists.
    DashboardState(DashboardServices services, QObject* context, QObject* parent = nullptr);
    ~DashboardState() override;

    // After the screen's first frame: listens to the controller and the account, starts the
    // 60-second expiry check and runs the first expiry check and attention evaluation.
    void start();
    // Cancels every timer and listener; a flow under way ends quietly at its next step.
    void dispose();

    // --- connect flow -------------------------------------------------------------------------
    // The tap of the connect control. `statusAtBuild` is the controller's status when the
    // control was last built (the screen passes it; none: the status now).
    QCoro::Task<> onConnectPressed(std::optional<std::string> statusAtBuild = std::nullopt);
    QCoro::Task<bool> hasNetwork();
    struct RestartOptions {
        std::optional<std::string> zone;
        bool forceRefresh = false;
        bool useStoredSelection = false;
        bool restart = true;
    };
    QCoro::Task<> restartWithNewConfig(RestartOptions options);
    QCoro::Task<> changeRouteMode(bool global);

    const std::optional<std::string>& lastConfig() const { return lastConfig_; }
    bool connectAttemptActive() const { return connectAttemptActive_; }
    bool connectPending() const { return connectPending_; }
    bool routeModeChanging() const { return routeModeChanging_; }
    bool recheckPending() const { return recheckTimer_.active(); }
    bool retryRecheckPending() const { return retryRecheckTimer_.active(); }

    // --- membership expiry ------------------------------------------------------------------
    void checkMembershipExpiry();
    std::optional<std::string> membershipExpiryText() const;
    bool expiryDisconnectRunning() const { return expiryDisconnectRunning_; }
    bool expiryMessageShown() const { return expiryMessageShown_; }

    // --- connection attention ---------------------------------------------------------------
    ConnectionAttentionWatcher& attention() { return *attention_; }

private slots:
    void onAccountChanged();

signals:
    // Any screen-state change (pending flags, the attempt, the last configuration).
    void changed();

private:
    bool screenMounted() const { return !disposed_; }
    bool contextMounted() const { return !disposed_ && !context_.isNull(); }
    const texts::AppLocalizations& texts() const;
    void navigate(const std::string& location);
    void setConnectPending(bool pending);
    void setAttemptActive(bool active);
    void closeAttempt();
    void cancelRecheckTimers();
    void armRecheck();
    void armRetryRecheck();
    QCoro::Task<bool> refreshMembershipBeforeConnect();
    // Whether the checks a press makes without waiting (signed in, a membership that has not
    // ended) would let it go on to a start; it asks nothing and changes nothing.
    bool startLooksAllowed() const;
    QCoro::Task<> connectRecheck();
    QCoro::Task<> retryRecheck();
    QCoro::Task<std::string> prepare(std::string config, std::optional<std::string> zone);
    void scheduleExpiryCheck();
    QCoro::Task<> expiryDisconnect(QPointer<KwtProvider> controller);
    QCoro::Task<bool> waitForTunnelStop(QPointer<KwtProvider> controller);
    QCoro::Task<> refreshMembershipAfterExpiry();
    void onDashboardLifecycle(platform::AppLifecycleState state);
    std::chrono::system_clock::time_point now() const;

    DashboardServices services_;
    platform::Timers& timers_;
    platform::AppLifecycleSource& lifecycle_;
    QPointer<QObject> context_;
    QPointer<KwtProvider> tunnel_;
    std::unique_ptr<ConnectionAttentionWatcher> attention_;
    std::optional<std::string> lastConfig_;
    bool connectAttemptActive_ = false;
    bool connectPending_ = false;
    platform::TimerHandle recheckTimer_;
    platform::TimerHandle retryRecheckTimer_;
    std::optional<std::string> retryConfigToStore_;
    std::optional<std::string> startedConfigToStore_;
    bool routeModeChanging_ = false;
    platform::TimerHandle expiryCheckTimer_;
    bool expiryDisconnectRunning_ = false;
    bool expiryMessageShown_ = false;
    bool disposed_ = false;
    QMetaObject::Connection accountConnection_;
    QMetaObject::Connection lifecycleConnection_;
};

} // namespace corvalin::connection
