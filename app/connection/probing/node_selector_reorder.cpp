// The node selector's pre-connect reordering: the decision road, its short wait for fresh
// probe results, and the one log line every call ends with.

#include "connection/probing/node_selector.h"

#include "platform/coroutines.h"

#include <algorithm>

namespace corvalin::connection {

// Reorders a configuration's nodes just before a connect and hands the configuration back as it
// came whenever that cannot or should not be done. `reorderForConnect` turns an exception into
// that same answer, while `reorderNodesBeforeConnect` runs the checks and decides from fresh probe
// results. If nothing is reachable and the tunnel is down, `probeForConnect` waits for new results
// and the decision is made once more. The decision's time, stage and outcome stay in members, from
// which the watchdog later judges the start.
void NodeSelector::logReorderDecision(bool reordered, const std::string& code, int stage,
                                      std::size_t nodes, std::size_t promoted,
                                      std::size_t failedLast) const {
    log("connect: reordered=" + std::string(reordered ? "true" : "false") + " reason=" + code +
        " stage=" + std::to_string(stage) + " promoted=" + std::to_string(promoted) +
        " failed-last=" + std::to_string(failedLast) + " nodes=" + std::to_string(nodes));
}

// Reading the stage can change it: once the tunnel has been down for `kStageResetAfter`, the stage
// falls back to 0. Clearing `downSince_` makes that happen once per drop.
int NodeSelector::currentStage() {
    if (isTunnelDown() && downSince_ && now() - *downSince_ >= kStageResetAfter) {
        stage_ = 0;
        downSince_.reset();
    }
    return stage_;
}

QCoro::Task<std::string> NodeSelector::reorderForConnect(std::string encodedConfig,
                                                         std::optional<std::string> entryTag) {
    // The selector may be destroyed while this coroutine is suspended, so members are touched
    // after a `co_await` only if this pointer has not expired.
    std::weak_ptr<bool> alive = alive_;
    try {
        std::string reordered = co_await reorderNodesBeforeConnect(encodedConfig, entryTag);
        co_return reordered;
    } catch (...) {
        if (!alive.expired())
            logReorderDecision(false, reorder_codes::kError, 0, 0);
    }
    co_return encodedConfig;
}

QCoro::Task<std::string>
NodeSelector::reorderNodesBeforeConnect(std::string encodedConfig,
                                        std::optional<std::string> entryTag) {
    std::weak_ptr<bool> alive = alive_;
    if (!isAttached() || isBreakerOpen()) {
        logReorderDecision(
            false, isBreakerOpen() ? reorder_codes::kBreakerOpen : reorder_codes::kNotAttached, 0,
            0);
        co_return encodedConfig;
    }
    const auto document = decodeConfigDocument(encodedConfig);
    if (!document) {
        logReorderDecision(false, reorder_codes::kUnparseable, 0, 0);
        co_return encodedConfig;
    }
    const auto config = parseOutboundConfig(*document);
    if (!config || config->nodes.empty()) {
        logReorderDecision(false, reorder_codes::kNoNodes, 0, 0);
        co_return encodedConfig;
    }
    const int stage = currentStage();
    const std::size_t nodes = config->nodes.size();
    // Recorded before the remaining exits, so a start that uses the configuration unchanged is
    // watched too. `reorderApplied_` stays false until a new order is really handed out.
    reorderedAt_ = now();
    reorderApplied_ = false;
    retrySkipped_ = false;
    reorderWhileDown_ = isTunnelDown();
    reorderStage_ = stage;

    // After a failed reordered start, a connect within `kRetryWindow` gets the configuration
    // untouched. `retrySkipped_` lets `armStartWatch` clear the failure once that start is
    // requested, so a request that never becomes a start does not use up the retry.
    if (lastFailedStartAt_) {
        if (now() - *lastFailedStartAt_ <= kRetryWindow) {
            retrySkipped_ = true;
            logReorderDecision(false, reorder_codes::kRetryAfterFailedStart, stage, nodes);
            co_return encodedConfig;
        }
        lastFailedStartAt_.reset();
    }
    if (vpnPresent_ && isTunnelDown()) {
        logReorderDecision(false, reorder_codes::kVpnInPath, stage, nodes);
        co_return encodedConfig;
    }

    const std::string tag = entryTag && !entryTag->empty() ? *entryTag : config_tags::kAuto;
    const GroupSkip isRestricted = [this](const std::string& group) {
        const auto& test = context_ ? context_->context.isCountryRestricted
                                    : std::function<bool(const std::string&)>();
        return isRestrictedCountryGroup(group, test);
    };
    ReorderOutcome outcome = decideReorder(tag, isRestricted, stage, *config, freshReachability());
    // Only this refusal can be cured by waiting for probes; the others return at once. The stage
    // read earlier is kept for the second decision.
    if (!outcome.ok && outcome.code == reorder_codes::kNothingReachable && isTunnelDown()) {
        const auto candidates = expandTagToNodes(*config, tag, isRestricted);
        co_await probeForConnect(encodedConfig, candidates);
        if (alive.expired())
            co_return encodedConfig;
        outcome = decideReorder(tag, isRestricted, stage, *config, freshReachability());
    }
    if (!outcome.ok) {
        logReorderDecision(false, outcome.code, stage, nodes);
        co_return encodedConfig;
    }
    ReorderedDocument reordered = reorderUrltestMembers(*document, outcome);
    if (reordered.kind == ReorderedDocument::Kind::Declined) {
        logReorderDecision(false, reorder_codes::kFilterDeclined, stage, nodes);
        co_return encodedConfig;
    }
    if (reordered.kind == ReorderedDocument::Kind::Unchanged) {
        logReorderDecision(false, reorder_codes::kOrderUnchanged, stage, nodes);
        co_return encodedConfig;
    }
    reorderApplied_ = true;
    logReorderDecision(true, reorder_codes::kOk, stage, nodes, outcome.promotedTags.size(),
                       outcome.failedTags.size());
    co_return encodeConfigDocument(reordered.document);
}

QCoro::Task<> NodeSelector::probeForConnect(std::string encodedConfig,
                                            std::vector<OutboundNode> candidates) {
    if (candidates.empty())
        co_return;
    struct Wait {
        std::shared_ptr<platform::OneShot<bool>> done = std::make_shared<platform::OneShot<bool>>();
        platform::TimerHandle timer;
        std::uint64_t listener = 0;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<bool> alive = alive_;
    // Armed before the probes are started, so the time spent starting them counts towards the
    // wait.
    wait->timer = collaborators_.clock->schedule(
        std::chrono::duration_cast<std::chrono::milliseconds>(kConnectWait),
        [done = wait->done] { done->complete(true); });
    // Three reachable nodes are enough out of five candidates; with two candidates, both must be
    // reachable.
    const std::size_t wanted = std::min<std::size_t>(3, candidates.size());
    // Runs on probe results and ends the wait early. With five candidates, two reachable and two
    // unreachable answers keep it waiting, and the fifth answer ends it either way.
    auto test = [this, done = wait->done, candidates, wanted] {
        if (done->isCompleted())
            return;
        const auto fresh = freshReachability();
        std::size_t answered = 0;
        std::size_t reachable = 0;
        for (const auto& node : candidates) {
            auto found = fresh.find(healthKeyOf(node));
            if (found == fresh.end())
                continue;
            ++answered;
            if (found->second.reachable)
                ++reachable;
        }
        if (reachable >= wanted || answered == candidates.size())
            done->complete(true);
    };
    // Registered before probing starts, so no result can slip in unheard.
    wait->listener = addProbeListener(test);
    // The timer and the listener go on every path, a failure included.
    struct Cleanup {
        NodeSelector* selector;
        std::shared_ptr<Wait> wait;
        std::weak_ptr<bool> alive;
        ~Cleanup() {
            wait->timer.cancel();
            // The listener holds a raw `this` and is stored in the selector, so it is removed only
            // while the selector exists.
            if (!alive.expired())
                selector->removeProbeListener(wait->listener);
        }
    } cleanup{this, wait, alive};

    co_await probeIfStale("connect", encodedConfig, candidates);
    if (alive.expired())
        co_return;
    // With no probe outstanding, no listener call would come, and the wait would last until the
    // timer fires for nothing.
    if (pendingProbes_ == 0) {
        test();
        if (pendingProbes_ == 0)
            wait->done->complete(true);
    }
    // Timer, listener and idle case all complete with true, so the value says nothing about
    // success; the caller has to look at the results again.
    co_await wait->done->wait();
}

} // namespace corvalin::connection
