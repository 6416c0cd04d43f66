#pragma once

#include "connection/config/config_document.h"
#include "connection/probing/cancel_signal.h"
#include "connection/probing/keyed_task_scheduler.h"
#include "connection/probing/node_health.h"
#include "connection/probing/node_probe.h"
#include "connection/probing/node_reordering.h"
#include "platform/app_lifecycle.h"
#include "platform/connectivity.h"
#include "platform/timers.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::connection {

// Stops a listening that the selector started; safe to call more than once.
using StopListening = std::function<void()>;

using platform::AppLifecycleState;

// What the selector reads of the app's state objects while attached.
struct NodeSelectorContext {
    // The tunnel controller: its status text, its busy flag, and its change notifications.
    std::function<std::string()> statusText;
    std::function<bool()> isBusy;
    std::function<StopListening(std::function<void()> onChange)> listenToController;
    // The cache store: the stored encoded configuration, the selected zone, its ready future
    // and its change notifications.
    std::function<std::optional<std::string>()> encodedConfig;
    std::function<std::optional<std::string>()> selectedZone;
    std::function<QCoro::Task<>()> settingsReady;
    std::function<StopListening(std::function<void()> onChange)> listenToCacheStore;
    // The membership's country test (over quota and the code not allowed).
    std::function<bool(const std::string& countryCode)> isCountryRestricted;
    // Asks the host for the tunnel status text.
    std::function<QCoro::Task<std::string>()> fetchNativeStatus;
};

// The selector's facilities, fixed when it is made; each has a real default.
struct NodeSelectorCollaborators {
    std::function<ProbeScheduler&()> schedulerOf;
    std::function<QCoro::Task<NodeProbeResult>(OutboundNode, TaskCancelHandlePtr)> probeRunner;
    platform::Timers* clock = nullptr;
    std::function<QCoro::Task<platform::ConnectionKinds>()> connectivityCheck;
    std::function<StopListening(std::function<void(const platform::ConnectionKinds&)>)>
        connectivityChanges;
    std::function<QCoro::Task<std::optional<std::int64_t>>()> breakerLoader;
    std::function<QCoro::Task<>(std::int64_t untilMs)> breakerStore;
    // The app's lifecycle changes (none: the selector is never told of the background).
    std::function<StopListening(std::function<void(AppLifecycleState)>)> lifecycleChanges;
    // Where the "NodeSelection: ..." lines go (the debug console by default).
    std::function<void(const std::string& line)> logLine;

    // The real facilities over the connectivity client (none: no connectivity events, and a
    // check that answers no kinds) and the app's lifecycle.
    static NodeSelectorCollaborators real(platform::Connectivity* connectivity);
};

// The preference key of the open breaker's end, milliseconds since the epoch (no app prefix).
inline constexpr const char* kBreakerUntilKey = "node_selection_breaker_until_ms";

// Keeps, while the tunnel is down, a short-lived record of which tunnel nodes answer and how
// fast (the health store), fills it with probe sweeps, uses it before a connect to put the
// members of the configuration's urltest groups in a better order, and watches whether
// reordered starts come up: two hard or three soft failures open a breaker that turns the
// whole thing off for a day. Sweeps run only while the tunnel is down, the app is in the
// foreground, no VPN-like connection is present and the breaker is closed.
class NodeSelector {
public:
    using Clock = std::chrono::system_clock;
    using Duration = std::chrono::microseconds;

    static constexpr std::chrono::seconds kFreshFor{900};
    static constexpr std::chrono::seconds kProbeTtl{60};
    static constexpr std::chrono::milliseconds kEventDelay{1500};
    static constexpr std::chrono::milliseconds kConnectWait{500};
    static constexpr std::chrono::seconds kRecentWindow{5};
    static constexpr std::chrono::seconds kWatchWindow{60};
    static constexpr std::chrono::seconds kStageResetAfter{1800};
    static constexpr std::chrono::seconds kRetryWindow{120};
    static constexpr std::chrono::hours kBreakerFor{24};
    static constexpr std::chrono::seconds kResumeMaxAge{450};

    explicit NodeSelector(NodeSelectorCollaborators collaborators);
    ~NodeSelector();
    NodeSelector(const NodeSelector&) = delete;
    NodeSelector& operator=(const NodeSelector&) = delete;

    // The app's one selector, made on first use with the real facilities (the app's
    // connectivity client, so made once the engine is bound).
    static NodeSelector& instance();

    void attach(NodeSelectorContext context);
    void detach();
    bool isAttached() const { return context_ != nullptr; }

    // The app lifecycle: background cancels probing, resuming re-probes entries >= 450 s old.
    void reprobeOnResume(AppLifecycleState state);

    // Asks for a probe sweep; while one is setting up, gives that one's future. Never fails;
    // completes once the sweep has scheduled its probes (not when their results are in).
    QCoro::Task<> probeIfStale(std::string reason, std::optional<std::string> configText = {},
                               std::vector<OutboundNode> extraNodes = {},
                               std::optional<Duration> maxAge = {});

    // The pre-connect reordering: the configuration with its urltest members in a better order,
    // or the input text unchanged (every doubt, every failure). Logs one "connect: ..." line.
    QCoro::Task<std::string> reorderForConnect(std::string encodedConfig,
                                               std::optional<std::string> entryTag);

    // Entries of the current generation at most 900 s old.
    ReachabilityMap freshReachability() const;
    bool isTunnelDown() const;
    bool isBreakerOpen() const;
    bool isSelectorActive() const { return isAttached() && !isBreakerOpen(); }

    // Watchdog inputs, wired at attach; public so the wiring and tests can drive them.
    void onTunnelStatusChanged();
    void onSelectorNetworkChange(const platform::ConnectionKinds& kinds);
    void onSelectorSettingsChange();

    // Read-only views for the reordering's wait, the screens' diagnostics and tests.
    const HealthStore& health() const { return health_; }
    std::uint64_t generation() const { return generation_; }
    int pendingProbes() const { return pendingProbes_; }
    int stage() const { return stage_; }
    int hardFailures() const { return hardFailures_; }
    int softFailures() const { return softFailures_; }
    std::optional<Clock::time_point> breakerUntil() const { return breakerUntil_; }
    bool watchArmed() const { return watchArmed_; }

    // Run after each probe result (the connect's short wait counts them); the id removes it.
    std::uint64_t addProbeListener(std::function<void()> listener);
    void removeProbeListener(std::uint64_t id);

private:
    struct Attached {
        NodeSelectorContext context;
        std::vector<StopListening> listenings; // ended at detach
    };

    Clock::time_point now() const;
    void log(const std::string& text) const;
    static bool isDownStatus(const std::string& status);
    bool isTunnelDownFor(const Attached& attached) const;

    // Probing.
    QCoro::Task<> runSweep(std::shared_ptr<platform::OneShot<bool>> sweep, std::string reason,
                           std::optional<std::string> configText,
                           std::vector<OutboundNode> extraNodes, std::optional<Duration> maxAge);
    QCoro::Task<> probeAllNodes(std::string reason, std::optional<std::string> configText,
                                std::vector<OutboundNode> extraNodes,
                                std::optional<Duration> maxAge);
    QCoro::Task<> awaitProbe(OutboundNode node, QCoro::Task<std::optional<NodeProbeResult>> probe,
                             std::shared_ptr<Attached> attached, CancelSignalPtr signal,
                             std::uint64_t generation);
    QCoro::Task<NodeProbeResult> runNodeProbe(OutboundNode node, TaskCancelHandlePtr handle);
    void recordProbeResult(const OutboundNode& node, const std::optional<NodeProbeResult>& result,
                           const std::shared_ptr<Attached>& attached, const CancelSignalPtr& signal,
                           std::uint64_t generation);
    void notifyProbeListeners();
    void fireSweepSignal();
    QCoro::Task<> restoreBreakerAndProbe(std::shared_ptr<Attached> attached);

    // Reordering.
    QCoro::Task<std::string> reorderNodesBeforeConnect(std::string encodedConfig,
                                                       std::optional<std::string> entryTag);
    QCoro::Task<> probeForConnect(std::string encodedConfig, std::vector<OutboundNode> candidates);
    int currentStage();
    void logReorderDecision(bool reordered, const std::string& code, int stage, std::size_t nodes,
                            std::size_t promoted = 0, std::size_t failedLast = 0) const;

    // Watchdog and breaker.
    void armStartWatch();
    bool isStartWatchArmed();
    void onWatchedStart();
    void countFailedReorderedStart();
    void scheduleEventProbe(const std::string& reason);
    void dropRecentHealth();

    NodeSelectorCollaborators collaborators_;
    std::shared_ptr<Attached> context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool inBackground_ = false;
    bool statusSeen_ = false;
    std::optional<bool> nativeStatusDown_;
    HealthStore health_;
    std::uint64_t generation_ = 0;
    CancelSignalPtr sweepSignal_;
    int pendingProbes_ = 0;
    std::shared_ptr<platform::OneShot<bool>> runningSweep_; // the sweep setting up
    std::vector<std::pair<std::uint64_t, std::function<void()>>> probeListeners_;
    std::uint64_t nextListenerId_ = 1;
    std::optional<std::string> lastProbedConfig_;
    platform::TimerHandle eventTimer_;
    std::optional<std::vector<std::string>> networkKinds_; // sorted, unique
    bool vpnPresent_ = false;
    std::optional<std::string> lastStatus_;
    bool wasDown_ = true;
    std::optional<Clock::time_point> downSince_;
    int stage_ = 0;
    std::optional<Clock::time_point> reorderedAt_;
    bool reorderApplied_ = false;
    bool retrySkipped_ = false;
    bool reorderWhileDown_ = true;
    int reorderStage_ = 0;
    bool watchArmed_ = false;
    std::optional<Clock::time_point> watchArmedAt_;
    std::optional<Clock::time_point> watchDroppedAt_;
    bool watchReordered_ = false;
    bool watchSawStarting_ = false;
    int watchStage_ = 0;
    std::optional<Clock::time_point> lastFailedStartAt_;
    int hardFailures_ = 0;
    int softFailures_ = 0;
    std::optional<Clock::time_point> breakerUntil_;
};

// "vpn" and "other" stand for a VPN-like path that would distort a probe.
bool isVpnLike(const std::string& kind);

// "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits when the microseconds are
// not zero (the breaker's log line).
std::string formatBreakerTime(std::chrono::system_clock::time_point time);

// Attaches the app's selector to the app's state objects and installs its reordering in the
// configuration preparation; the app root calls it once, after making the ApiProvider.
void wireNodeSelector(NodeSelector& selector, NodeSelectorContext context);

} // namespace corvalin::connection
