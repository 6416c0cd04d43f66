// The node selector's watchdog: it follows the tunnel controller to tell whether a reordered
// start came up (raising the stage) or not (counting failures, opening the breaker), and it
// turns network, VPN, tunnel and configuration events into probe sweeps.

#include "connection/probing/node_selector.h"

#include "platform/coroutines.h"

#include <algorithm>
#include <set>

namespace corvalin::connection {

// Follows the tunnel through its changes into and out of the down state, and turns outside events
// into probes. A start request moves the latest reorder decision into the `watch...` fields;
// reaching "STARTED" then raises the stage, while falling back to a down status counts a failure
// that can open the breaker. Tunnel, VPN and network events share one delayed probe timer, whereas
// a changed configuration is probed at once. Stored health results are dropped when the path they
// were measured over may have changed.
void NodeSelector::onTunnelStatusChanged() {
    if (!context_)
        return;
    const auto& context = context_->context;
    const std::string status = context.statusText ? context.statusText() : std::string();
    const bool busy = context.isBusy ? context.isBusy() : false;
    const bool downStatus = isDownStatus(status);
    // A down status with the busy flag set is not down, so a start request already shows as
    // leaving the down state before the status text moves.
    const bool down = downStatus && !busy;
    statusSeen_ = true;
    const bool changed = status != lastStatus_;
    lastStatus_ = status;

    if (wasDown_ && !down) {
        fireSweepSignal();
        eventTimer_.cancel();
        if (downStatus && busy) {
            armStartWatch(); // a start request
        } else {
            dropRecentHealth(); // the tunnel is coming up
            // The busy flag may fall before the status moves. A watch left that way survives if
            // the tunnel starts coming up within `kRecentWindow`; after that, the start is taken
            // as unrelated.
            if (watchArmed_ && watchDroppedAt_ && now() - *watchDroppedAt_ > kRecentWindow)
                watchArmed_ = false;
        }
        watchDroppedAt_.reset();
    }
    if (isStartWatchArmed() && status == "STARTING")
        watchSawStarting_ = true;
    if (status == "STARTED")
        onWatchedStart();
    if (!wasDown_ && down) {
        downSince_ = now();
        // A changed status means the start ended. If only the busy flag fell, the start may still
        // follow, so the moment is noted instead of counting a failure.
        if (changed) {
            countFailedReorderedStart();
            // A decision made while the tunnel was up is kept, because this drop may be the first
            // half of a restart.
            if (reorderWhileDown_)
                reorderedAt_.reset(); // a decision not followed by a start is forgotten
        } else if (watchArmed_) {
            watchDroppedAt_ = now();
        }
        scheduleEventProbe("tunnel-down");
    }
    wasDown_ = down;
}

void NodeSelector::armStartWatch() {
    if (!reorderedAt_)
        return;
    // Taking the decision out means it can arm one watch at most, even when it proves too old just
    // below.
    const auto decidedAt = *std::exchange(reorderedAt_, std::nullopt);
    if (now() - decidedAt > kWatchWindow)
        return;
    watchArmed_ = true;
    watchDroppedAt_.reset();
    watchArmedAt_ = now();
    watchReordered_ = reorderApplied_;
    watchStage_ = reorderStage_;
    watchSawStarting_ = false;
    if (retrySkipped_)
        lastFailedStartAt_.reset(); // the retry window has been used
}

bool NodeSelector::isStartWatchArmed() {
    // The time limit applies only until "STARTING" is seen; after that, the watch stays armed
    // however long the start takes.
    if (watchArmed_ && !watchSawStarting_ && watchArmedAt_ && now() - *watchArmedAt_ > kWatchWindow)
        watchArmed_ = false;
    return watchArmed_;
}

void NodeSelector::onWatchedStart() {
    if (!isStartWatchArmed())
        return;
    watchArmed_ = false;
    if (watchReordered_) {
        // A reordered start decided at stage 0 leads to 1, and one decided at 1 leads to 2, the
        // cap. A start with the order unchanged goes straight to 2 and leaves the failure counts
        // alone.
        stage_ = std::max(stage_, watchStage_ + 1);
        hardFailures_ = 0;
        softFailures_ = 0;
    } else {
        stage_ = 2;
    }
    stage_ = std::min(stage_, 2);
}

void NodeSelector::countFailedReorderedStart() {
    if (!isStartWatchArmed())
        return;
    watchArmed_ = false;
    if (!watchReordered_)
        return; // a start with the configuration as sent is not counted
    lastFailedStartAt_ = now();
    if (watchSawStarting_)
        ++hardFailures_;
    else
        ++softFailures_;
    log("reordered start did not come up (hard=" + std::to_string(hardFailures_) +
        " soft=" + std::to_string(softFailures_) + ")");
    // Two hard failures or three soft ones open the breaker; one hard and two soft do not.
    if (hardFailures_ < 2 && softFailures_ < 3)
        return;
    breakerUntil_ = now() + kBreakerFor;
    hardFailures_ = 0;
    softFailures_ = 0;
    log("breaker open: node selection off until " + formatBreakerTime(*breakerUntil_));
    const auto untilMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(breakerUntil_->time_since_epoch())
            .count();
    if (collaborators_.breakerStore) {
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine. Captures would dangle if the write were still suspended when `store` goes
        // out of scope.
        auto store = [](std::function<QCoro::Task<>(std::int64_t)> write,
                        std::int64_t value) -> QCoro::Task<> {
            try {
                co_await write(value);
            } catch (...) {
                // The breaker stays open in memory for this process only.
            }
        };
        platform::launch(nullptr, store(collaborators_.breakerStore, untilMs));
    }
}

void NodeSelector::scheduleEventProbe(const std::string& reason) {
    // A later event replaces the pending one, so a burst within `kEventDelay` gives one probe,
    // under the last reason.
    eventTimer_.cancel();
    std::weak_ptr<bool> alive = alive_;
    eventTimer_ = collaborators_.clock->schedule(
        std::chrono::duration_cast<std::chrono::milliseconds>(kEventDelay), [this, alive, reason] {
            if (!alive.expired())
                platform::launch(nullptr, probeIfStale(reason));
        });
}

void NodeSelector::dropRecentHealth() {
    const auto since = now() - kRecentWindow;
    // Removes the newest entries, not the oldest: those were measured close to the change and may
    // reflect the wrong path.
    std::erase_if(health_, [since](const auto& entry) { return entry.second.time > since; });
}

void NodeSelector::onSelectorNetworkChange(const platform::ConnectionKinds& kinds) {
    const bool vpnNow = std::any_of(kinds.begin(), kinds.end(), isVpnLike);
    // The set sorts and removes duplicates, so the same kinds listed in another order do not look
    // like a new network.
    std::set<std::string> others;
    for (const auto& kind : kinds)
        if (!isVpnLike(kind))
            others.insert(kind);
    const std::vector<std::string> nonVpn(others.begin(), others.end());

    if (vpnNow != vpnPresent_) {
        vpnPresent_ = vpnNow;
        if (isAttached() && isTunnelDown()) {
            if (vpnNow) {
                fireSweepSignal();
                dropRecentHealth();
            } else {
                scheduleEventProbe("vpn-gone");
            }
        }
    }
    const auto previous = std::exchange(networkKinds_, nonVpn);
    if (!previous || *previous == nonVpn)
        return; // the first event ever, or the same network
    ++generation_;
    // Results from the old network say nothing about this one, so older entries go too, unlike in
    // `dropRecentHealth`.
    health_.clear();
    fireSweepSignal();
    scheduleEventProbe("network-changed");
}

void NodeSelector::onSelectorSettingsChange() {
    if (!context_ || !context_->context.encodedConfig)
        return;
    const auto text = context_->context.encodedConfig();
    if (!text || text->empty() || text == lastProbedConfig_)
        return;
    platform::launch(nullptr, probeIfStale("config-changed"));
}

} // namespace corvalin::connection
