/*
 * Listens to the tunnel controller, the connectivity stream and the app lifecycle, and turns their
 * events into resets of the shared HTTP client. attachTunnelMonitor records the present status and
 * subscribes; from then on the handlers compare what they hear with the last known state and call
 * requestClientReset when the change matters. That method is the single gate: it applies the
 * throttle, counts the reset and runs the action. The throttle and the count carry over when the
 * monitor is attached again.
 */
#include "connection/probing/tunnel_event_monitor.h"

#include "backend/pooled_http_client.h"
#include "connection/kwt_bridge.h"
#include "platform/app_connectivity.h"
#include "platform/logging.h"

namespace corvalin::connection {

// timers_ and lifecycle_ read the member `seams_`, not the parameter, which has already been moved
// from.
TunnelEventMonitor::TunnelEventMonitor(Seams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)),
      timers_(seams_.timers ? *seams_.timers : platform::systemTimers()),
      lifecycle_(seams_.lifecycle ? *seams_.lifecycle : platform::appLifecycle()) {
    setObjectName(QStringLiteral("tunnel-event-monitor"));
    if (!seams_.resetAction)
        seams_.resetAction = [] { backend::resetSharedHttpClient(); };
}

TunnelEventMonitor::~TunnelEventMonitor() {
    detachTunnelMonitor();
}

TunnelEventMonitor& TunnelEventMonitor::instance() {
    // Never destroyed: it stays attached for the life of the process.
    static auto* monitor = [] {
        Seams seams;
        seams.connectivity = platform::appConnectivity();
        return new TunnelEventMonitor(std::move(seams));
    }();
    return *monitor;
}

void TunnelEventMonitor::attachTunnelMonitor(QObject* controller,
                                             std::function<std::string()> status) {
    // Detaching first keeps a repeated attachment from doubling the subscriptions. The status is
    // read before the signal is connected, so the first announcement is measured against the
    // status at attachment.
    detachTunnelMonitor();
    controller_ = controller;
    status_ = std::move(status);
    lastStatus_ = status_ ? std::optional<std::string>(status_()) : std::nullopt;
    firstChangeSeen_ = false;
    lastNetworkSet_.reset();
    wasInBackground_ = false;
    if (controller != nullptr)
        controllerConnection_ =
            connect(controller, SIGNAL(changed()), this, SLOT(onControllerChanged()));
    if (seams_.connectivity != nullptr) {
        try {
            connectivitySubscription_ = seams_.connectivity->subscribe(
                {[this](const platform::ConnectionKinds& kinds) { resetOnNetworkChange(kinds); },
                 [](const platform::PlatformCallError&) {}});
        } catch (const std::exception& error) {
            platform::log::warn(platform::log::tunnelEventMonitor(),
                                "connectivity stream unavailable: ", error.what());
        }
    }
    lifecycleConnection_ =
        connect(&lifecycle_, &platform::AppLifecycleSource::stateChanged, this,
                [this](platform::AppLifecycleState state) { resetOnResume(state); });
}

void TunnelEventMonitor::detachTunnelMonitor() {
    disconnect(controllerConnection_);
    controller_.clear();
    status_ = nullptr;
    connectivitySubscription_.cancel();
    disconnect(lifecycleConnection_);
}

void TunnelEventMonitor::resetOnNetworkChange(const platform::ConnectionKinds& kinds) {
    std::set<std::string> current(kinds.begin(), kinds.end());
    // With the VPN removed, going from {wifi} to {wifi, vpn} compares equal and asks for nothing.
    // The stored set moves on even when the throttle then drops the reset.
    current.erase("vpn");
    const std::optional<std::set<std::string>> previous = std::exchange(lastNetworkSet_, current);
    if (!previous || *previous == current)
        return; // the first report after the attachment, or the same networks
    requestClientReset();
}

void TunnelEventMonitor::resetOnTunnelChange() {
    if (!status_)
        return;
    const std::string status = status_();
    if (lastStatus_ && status == *lastStatus_)
        return; // busy flag or log lines: the status is as it was
    const std::optional<std::string> old = std::exchange(lastStatus_, status);
    // Whatever the first change is, it uses up the exemption. STOPPED straight to STARTED is
    // skipped; with a passing status in between, that one is first and the later STARTED asks for
    // a reset.
    const bool first = !std::exchange(firstChangeSeen_, true);
    // A tunnel found already running at the attachment is no change of the way out.
    if (first && old == std::string(tunnel_status::kStopped) && status == tunnel_status::kStarted)
        return;
    if (status != tunnel_status::kStarted && status != tunnel_status::kStopped &&
        status != tunnel_status::kInvalid)
        return;
    requestClientReset();
}

void TunnelEventMonitor::resetOnResume(platform::AppLifecycleState state) {
    switch (state) {
    case platform::AppLifecycleState::resumed:
        if (std::exchange(wasInBackground_, false))
            requestClientReset();
        break;
    // Inactive leaves the flag alone, so going inactive and straight back to resumed asks for no
    // reset.
    case platform::AppLifecycleState::inactive:
        break;
    case platform::AppLifecycleState::hidden:
    case platform::AppLifecycleState::paused:
    case platform::AppLifecycleState::detached:
        wasInBackground_ = true;
        break;
    }
}

void TunnelEventMonitor::requestClientReset() {
    // The monotonic clock: a wall clock set back or forward neither holds a reset back nor
    // lets one through early.
    const auto now = timers_.monotonicNow();
    // With the default 1000 ms and a reset at 0, a request at 600 ms is dropped and one at 1000 ms
    // goes through, because a dropped request leaves `lastReset_` as it was. The time is stored
    // before the action runs, so an action that throws uses up its slot too.
    if (lastReset_ && now - *lastReset_ < seams_.throttle)
        return; // dropped, not delayed
    lastReset_ = now;
    ++resets_;
    try {
        seams_.resetAction();
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::tunnelEventMonitor(),
                            "client reset failed: ", error.what());
    }
}

void TunnelEventMonitor::onControllerChanged() {
    resetOnTunnelChange();
}

} // namespace corvalin::connection
