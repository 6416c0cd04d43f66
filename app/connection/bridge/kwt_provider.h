#pragma once

#include "api/tunnel_control.h"
#include "connection/bridge/service_log.h"
#include "connection/kwt_bridge.h"
#include "platform/app_lifecycle.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::connection {

// Opaque status colours as 0xRRGGBB; the screens turn them into their own colour type.
namespace status_color {
inline constexpr std::uint32_t kOrange = 0xFF9800;
inline constexpr std::uint32_t kGreen = 0x4CAF50;
inline constexpr std::uint32_t kRed = 0xF44336;
} // namespace status_color

// The status table, as pure functions of the status text and the busy flag. The label names
// what the connect control does or is doing, the headline names the state.
std::string tunnelStatusLabel(const texts::AppLocalizations& t, const std::string& status,
                              bool busy);
std::string tunnelStatusHeadline(const texts::AppLocalizations& t, const std::string& status);
std::uint32_t tunnelStatusColor(const std::string& status);
bool tunnelCanToggle(const std::string& status, bool busy);
// "STARTING" or "STOPPING".
bool isTransitionStatus(const std::string& status);

// What the controller uses besides the bridge; the defaults are the process's own.
struct KwtProviderSeams {
    platform::Timers* timers = nullptr;                // none: the system timers
    platform::AppLifecycleSource* lifecycle = nullptr; // none: the process's source
    // The rule-set refresh of a tunnel run; none: `RuleSetHelper::refreshCurrentRuleSets`.
    std::function<QCoro::Task<>()> refreshRuleSets;
    std::chrono::milliseconds permissionSettle{800};
    std::chrono::milliseconds ruleSetRefreshDelay{std::chrono::minutes(10)};
    std::chrono::milliseconds logReadInterval{1000};
};

// The app-wide tunnel controller: the tunnel status with a busy flag, the start (after the
// permission check) and stop through the bridge, the route-mode switch of a running tunnel,
// the status texts and colour for the screens, the rule-set refresh of each tunnel run and
// the service log. `changed()` on every change. The app root makes exactly one, after the
// cache store and before the ApiProvider; screens find it with `shell::findKwtProvider`.
class KwtProvider : public QObject, public api::TunnelControl {
    Q_OBJECT

public:
    explicit KwtProvider(KwtBridge& bridge, KwtProviderSeams seams = {}, QObject* parent = nullptr);
    ~KwtProvider() override;

    const std::string& tunnelStatus() const { return status_; }
    bool serviceBusy() const { return busy_; }
    bool simulationMode() const { return false; }
    bool disposed() const { return disposed_; }
    std::optional<std::chrono::system_clock::time_point> startedAt() const { return startedAt_; }
    bool ruleSetRefreshDone() const { return ruleSetRefreshDone_; }

    // The answer to a permission question asked ahead of a start; see `askStartPermission`.
    using StartPermission = std::shared_ptr<platform::OneShot<bool>>;

    // Asks the host now whether the tunnel may run, for the start that follows, so the round
    // trip runs while the caller prepares the configuration instead of after it. Hand the
    // answer to that start's `toggleService`; an answer no start takes is dropped, so each
    // start still asks once. None once disposed.
    StartPermission askStartPermission();

    // Starts when the status is "STOPPED" or "INVALID", stops when it is "STARTED"; returns
    // once the request is answered, not when the tunnel reached its new status. Messages go to
    // `context` while it exists; a null context shows none. A start asks for the permission
    // first, or takes the answer `asked` for it ahead (a stop ignores it).
    QCoro::Task<> toggleService(QObject* context, std::optional<std::string> config,
                                StartPermission asked = {});
    // Whether the running tunnel switched its route outbound ("Proxy" for global, "direct-out"
    // for split routing); false without a channel call unless "STARTED".
    QCoro::Task<bool> applyRouteMode(bool global);
    // Asks the host and applies the answer only when nothing changed meanwhile.
    QCoro::Task<> refreshStatus();

    std::string statusLabel(const texts::AppLocalizations& t) const;
    std::string statusHeadline(const texts::AppLocalizations& t) const;
    bool canToggle() const { return tunnelCanToggle(status_, busy_); }
    std::uint32_t statusColor() const { return tunnelStatusColor(status_); }

    // The service log, oldest first, at most 7000 lines.
    std::vector<std::string> logLines() const { return log_.lines(); }
    // Empties the lines and the file.
    QCoro::Task<> clearServiceLogs();
    std::string exportServiceLogs() const;
    // The debug log the lines come from, once the host named it.
    std::optional<std::filesystem::path> serviceLogPath() const;

    void dispose();

    // api::TunnelControl: the status, and a stop without messages when "STARTED" (nothing
    // otherwise).
    std::string status() const override { return status_; }
    QCoro::Task<> toggleService() override;

signals:
    void changed();

private:
    void subscribeTunnelStatus();
    void applyStatusEvent(const std::string& status);
    void onStatusError();
    void setStatus(std::string status, bool busy);
    void armRuleSetRefresh();
    void cancelRuleSetRefreshTimer();
    void onRuleSetRefreshTimer();
    void refreshRuleSetsIfDue();
    void startRuleSetRefresh();
    void onControllerLifecycle(platform::AppLifecycleState state);
    QCoro::Task<> resumeRefresh();
    QCoro::Task<> toggleServiceImpl(QPointer<QObject> context, std::optional<std::string> config,
                                    StartPermission asked);
    QCoro::Task<bool> startPermission(StartPermission asked);
    // Waits until no clear of the log file is under way; the last clear to end resumes it.
    struct ClearsDone {
        KwtProvider& provider;
        bool await_ready() const noexcept { return provider.clearsUnderWay_ == 0; }
        void await_suspend(std::coroutine_handle<> waiter) {
            provider.clearWaiters_.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };
    void settleToggle(QObject* context, std::string_view message);

    QCoro::Task<> initServiceLogFile();
    void startServiceLogPolling();
    void onLogReadTick();
    void readServiceLogTail();
    void appendServiceLog(const std::string& text);

    KwtBridge& bridge_;
    KwtProviderSeams seams_;
    platform::Timers& timers_;
    platform::AppLifecycleSource& lifecycle_;
    std::string status_ = tunnel_status::kStopped;
    bool busy_ = false;
    ServiceLogLines log_;
    platform::TimerHandle logReadTimer_;
    platform::TimerHandle ruleSetRefreshTimer_;
    std::optional<std::chrono::system_clock::time_point> startedAt_;
    std::optional<std::chrono::steady_clock::time_point> startedAtMonotonic_;
    bool ruleSetRefreshDone_ = false;
    KwtBridge::StatusSubscription statusSubscription_;
    std::unique_ptr<ServiceLogTail> logTail_;
    bool reading_ = false;
    // Clears of the log file under way (the file is emptied on a worker), and the start
    // waiting for them before the host writes the run's first lines.
    int clearsUnderWay_ = 0;
    std::vector<std::coroutine_handle<>> clearWaiters_;
    std::uint64_t clearGeneration_ = 0;
    bool disposed_ = false;
    // Grows with every status event and every toggle, so a late poll can tell it is stale.
    std::uint64_t statusChanges_ = 0;
    QMetaObject::Connection lifecycleConnection_;
};

} // namespace corvalin::connection
