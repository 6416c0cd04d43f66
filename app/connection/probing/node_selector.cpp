#include "connection/probing/node_selector.h"

#include "connection/config/connect_reordering.h"
#include "platform/app_connectivity.h"
#include "platform/coroutines.h"
#include "platform/preferences_store.h"

#include <QLoggingCategory>
#include <QMessageLogger>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

namespace corvalin::connection {

using namespace std::chrono_literals;

namespace {
void writeConsoleLine(const std::string& line) {
    // The selector's lines go to the debug console only, as they are, without a category.
    QMessageLogger().debug("%s", line.c_str());
}

QCoro::Task<std::optional<std::int64_t>> loadBreakerUntil() {
    co_return platform::PreferencesStore::shared().getInt(kBreakerUntilKey);
}

QCoro::Task<> storeBreakerUntil(std::int64_t untilMs) {
    if (auto problem = platform::PreferencesStore::shared().setInt(kBreakerUntilKey, untilMs))
        writeConsoleLine("NodeSelection: breaker not stored: " + *problem);
    co_return;
}
} // namespace

bool isVpnLike(const std::string& kind) {
    return kind == "vpn" || kind == "other";
}

NodeSelectorCollaborators NodeSelectorCollaborators::real(platform::Connectivity* connectivity) {
    NodeSelectorCollaborators real;
    real.schedulerOf = []() -> ProbeScheduler& { return probeScheduler(); };
    real.probeRunner = [](OutboundNode node, TaskCancelHandlePtr handle) {
        return probeNode(node.server, node.port, std::move(handle), node.alpn, node.sni);
    };
    real.clock = &platform::systemTimers();
    real.connectivityCheck = [connectivity]() -> QCoro::Task<platform::ConnectionKinds> {
        if (!connectivity)
            co_return platform::ConnectionKinds{};
        platform::ConnectionKinds kinds = co_await connectivity->checkConnectivity();
        co_return kinds;
    };
    if (connectivity)
        real.connectivityChanges =
            [connectivity](std::function<void(const platform::ConnectionKinds&)> onKinds) {
                // Equal consecutive lists are dropped here, element by element.
                auto last = std::make_shared<std::optional<platform::ConnectionKinds>>();
                auto subscription = std::make_shared<platform::ConnectivityBroadcast::Subscription>(
                    connectivity->subscribe(
                        {[onKinds, last](const platform::ConnectionKinds& kinds) {
                             if (*last && **last == kinds)
                                 return;
                             *last = kinds;
                             onKinds(kinds);
                         },
                         [](const platform::PlatformCallError&) {}}));
                return StopListening([subscription] { subscription->cancel(); });
            };
    real.lifecycleChanges = [](std::function<void(AppLifecycleState)> onState) {
        auto connection = std::make_shared<QMetaObject::Connection>(
            QObject::connect(&platform::appLifecycle(), &platform::AppLifecycleSource::stateChanged,
                             &platform::appLifecycle(), std::move(onState)));
        return StopListening([connection] { QObject::disconnect(*connection); });
    };
    real.breakerLoader = [] { return loadBreakerUntil(); };
    real.breakerStore = [](std::int64_t untilMs) { return storeBreakerUntil(untilMs); };
    real.logLine = writeConsoleLine;
    return real;
}

NodeSelector::NodeSelector(NodeSelectorCollaborators collaborators)
    : collaborators_(std::move(collaborators)) {
    if (!collaborators_.clock)
        collaborators_.clock = &platform::systemTimers();
    if (!collaborators_.logLine)
        collaborators_.logLine = writeConsoleLine;
}

NodeSelector::~NodeSelector() {
    detach();
}

NodeSelector& NodeSelector::instance() {
    static NodeSelector selector(NodeSelectorCollaborators::real(platform::appConnectivity()));
    return selector;
}

NodeSelector::Clock::time_point NodeSelector::now() const {
    return collaborators_.clock->wallNow();
}

void NodeSelector::log(const std::string& text) const {
    collaborators_.logLine("NodeSelection: " + text);
}

bool NodeSelector::isDownStatus(const std::string& status) {
    return status == "STOPPED" || status == "INVALID";
}

bool NodeSelector::isTunnelDownFor(const Attached& attached) const {
    const auto& context = attached.context;
    const std::string status = context.statusText ? context.statusText() : std::string();
    const bool busy = context.isBusy ? context.isBusy() : false;
    return isDownStatus(status) && !busy;
}

bool NodeSelector::isTunnelDown() const {
    return context_ && isTunnelDownFor(*context_);
}

bool NodeSelector::isBreakerOpen() const {
    return breakerUntil_ && now() < *breakerUntil_;
}

ReachabilityMap NodeSelector::freshReachability() const {
    ReachabilityMap fresh;
    const auto at = now();
    for (const auto& [key, entry] : health_)
        if (entry.generation == generation_ && at - entry.time <= kFreshFor)
            fresh.emplace(key, entry.reach);
    return fresh;
}

void NodeSelector::attach(NodeSelectorContext context) {
    detach();
    auto attached = std::make_shared<Attached>();
    attached->context = std::move(context);
    context_ = attached;
    wasDown_ = isTunnelDownFor(*attached);
    downSince_.reset();
    lastStatus_ = attached->context.statusText ? attached->context.statusText() : std::string();
    statusSeen_ = false;
    nativeStatusDown_.reset();
    inBackground_ = false;
    std::weak_ptr<bool> alive = alive_;
    if (attached->context.listenToController)
        attached->listenings.push_back(attached->context.listenToController([this, alive] {
            if (!alive.expired())
                onTunnelStatusChanged();
        }));
    if (attached->context.listenToCacheStore)
        attached->listenings.push_back(attached->context.listenToCacheStore([this, alive] {
            if (!alive.expired())
                onSelectorSettingsChange();
        }));
    if (collaborators_.connectivityChanges) {
        try {
            attached->listenings.push_back(collaborators_.connectivityChanges(
                [this, alive](const platform::ConnectionKinds& kinds) {
                    if (!alive.expired())
                        onSelectorNetworkChange(kinds);
                }));
        } catch (...) {
            // Without the stream the selector works without network events.
        }
    }
    if (collaborators_.lifecycleChanges) {
        try {
            attached->listenings.push_back(
                collaborators_.lifecycleChanges([this, alive](AppLifecycleState state) {
                    if (!alive.expired())
                        reprobeOnResume(state);
                }));
        } catch (...) {
            // Without lifecycle events the selector works as if always in the foreground.
        }
    }
    platform::launch(nullptr, restoreBreakerAndProbe(attached));
}

void NodeSelector::detach() {
    if (auto attached = std::exchange(context_, nullptr))
        for (auto& stop : attached->listenings)
            if (stop)
                stop();
    eventTimer_.cancel();
    fireSweepSignal();
}

void NodeSelector::fireSweepSignal() {
    if (auto signal = std::exchange(sweepSignal_, nullptr))
        signal->fireCancel();
}

QCoro::Task<> NodeSelector::restoreBreakerAndProbe(std::shared_ptr<Attached> attached) {
    std::weak_ptr<bool> alive = alive_;
    try {
        if (collaborators_.breakerLoader) {
            std::optional<std::int64_t> untilMs = co_await collaborators_.breakerLoader();
            if (alive.expired())
                co_return;
            if (untilMs)
                breakerUntil_ = platform::clockTimeOf(
                    platform::WallMillis(std::chrono::milliseconds(*untilMs)));
        }
    } catch (...) {
        // The breaker stays as it was.
    }
    if (alive.expired())
        co_return;
    try {
        if (attached->context.settingsReady)
            co_await attached->context.settingsReady();
    } catch (...) {
        // Not ready is not a reason to give up probing.
    }
    if (alive.expired() || context_ != attached)
        co_return;
    co_await probeIfStale("app-open");
}

void NodeSelector::reprobeOnResume(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        inBackground_ = true;
        fireSweepSignal();
        eventTimer_.cancel();
        return;
    case AppLifecycleState::resumed:
        if (!inBackground_)
            return;
        inBackground_ = false;
        platform::launch(nullptr, probeIfStale("app-resumed", {}, {}, kResumeMaxAge));
        return;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        return;
    }
}

QCoro::Task<> NodeSelector::probeIfStale(std::string reason, std::optional<std::string> configText,
                                         std::vector<OutboundNode> extraNodes,
                                         std::optional<Duration> maxAge) {
    auto sweep = runningSweep_;
    if (!sweep) {
        sweep = std::make_shared<platform::OneShot<bool>>();
        runningSweep_ = sweep;
        runSweep(sweep, std::move(reason), std::move(configText), std::move(extraNodes), maxAge);
    }
    co_await sweep->wait();
}

QCoro::Task<> NodeSelector::runSweep(std::shared_ptr<platform::OneShot<bool>> sweep,
                                     std::string reason, std::optional<std::string> configText,
                                     std::vector<OutboundNode> extraNodes,
                                     std::optional<Duration> maxAge) {
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await probeAllNodes(std::move(reason), std::move(configText), std::move(extraNodes),
                               maxAge);
    } catch (...) {
        // A failing sweep ends quietly; the next request starts a new one.
    }
    if (!alive.expired() && runningSweep_ == sweep)
        runningSweep_.reset();
    sweep->complete(true);
}

QCoro::Task<> NodeSelector::probeAllNodes(std::string reason, std::optional<std::string> configText,
                                          std::vector<OutboundNode> extraNodes,
                                          std::optional<Duration> maxAge) {
    std::weak_ptr<bool> alive = alive_;
    auto attached = context_;
    if (!attached || !isSelectorActive())
        co_return;
    if (!isTunnelDownFor(*attached) || inBackground_)
        co_return;
    if (!statusSeen_) {
        if (!nativeStatusDown_) {
            nativeStatusDown_ = false; // the question is open
            std::string status;
            if (attached->context.fetchNativeStatus) {
                std::string answered = co_await attached->context.fetchNativeStatus();
                status = answered;
            }
            if (alive.expired())
                co_return;
            nativeStatusDown_ = isDownStatus(status);
            if (context_ != attached || !isTunnelDownFor(*attached))
                co_return;
            if (!*nativeStatusDown_ && !statusSeen_)
                co_return;
        } else if (!*nativeStatusDown_) {
            co_return;
        }
    }
    const bool fromCache = !configText;
    std::optional<std::string> text =
        configText
            ? configText
            : (attached->context.encodedConfig ? attached->context.encodedConfig() : std::nullopt);
    if (!text || text->empty())
        co_return;
    const auto config = parseOutboundConfigText(*text);
    if (!config || config->nodes.empty())
        co_return;
    if (fromCache)
        lastProbedConfig_ = *text;

    const std::uint64_t generation = generation_;
    platform::ConnectionKinds kinds;
    if (collaborators_.connectivityCheck) {
        platform::ConnectionKinds answered = co_await collaborators_.connectivityCheck();
        kinds = answered;
    }
    if (alive.expired())
        co_return;
    if (std::any_of(kinds.begin(), kinds.end(), isVpnLike) || context_ != attached ||
        !isTunnelDownFor(*attached) || inBackground_ || vpnPresent_ || generation_ != generation)
        co_return;

    if (!sweepSignal_)
        sweepSignal_ = makeCancelSignal();
    auto signal = sweepSignal_;

    struct Listed {
        OutboundNode node;
        bool high;
    };
    std::vector<Listed> list;
    std::set<std::string> seen;
    auto add = [&](const OutboundNode& node, bool high) {
        if (seen.insert(healthKeyOf(node)).second)
            list.push_back({node, high});
    };
    for (const auto& node : extraNodes)
        add(node, true);
    std::string entryTag =
        attached->context.selectedZone ? attached->context.selectedZone().value_or("") : "";
    if (entryTag.empty())
        entryTag = config_tags::kAuto;
    for (const auto& node : expandTagToNodes(*config, entryTag))
        add(node, true);
    for (const auto& node : config->nodes)
        add(node, false);

    const Duration limit = maxAge.value_or(kProbeTtl);
    const auto at = now();
    int scheduled = 0;
    ProbeScheduler& scheduler =
        collaborators_.schedulerOf ? collaborators_.schedulerOf() : probeScheduler();
    for (const auto& [node, high] : list) {
        auto entry = health_.find(healthKeyOf(node));
        if (entry != health_.end() && entry->second.generation == generation_ &&
            at - entry->second.time < limit)
            continue;
        ++pendingProbes_;
        ++scheduled;
        std::function<QCoro::Task<NodeProbeResult>(TaskCancelHandlePtr)> body =
            [this, node = node](TaskCancelHandlePtr handle) {
                return runNodeProbe(node, std::move(handle));
            };
        auto probe = scheduleKeyedTask<NodeProbeResult>(scheduler, signal, high, std::move(body),
                                                        nodeProbeTaskKey(node));
        awaitProbe(node, std::move(probe), attached, signal, generation);
    }
    if (scheduled > 0)
        log("probing " + std::to_string(scheduled) + "/" + std::to_string(list.size()) +
            " nodes (" + reason + ")");
}

QCoro::Task<NodeProbeResult> NodeSelector::runNodeProbe(OutboundNode node,
                                                        TaskCancelHandlePtr handle) {
    platform::Timers& clock = *collaborators_.clock;
    const auto startedMonotonic = clock.monotonicNow();
    const auto startedWall = clock.wallNow();
    auto runner = collaborators_.probeRunner; // the selector may go while the probe runs
    NodeProbeResult result = co_await runner(std::move(node), std::move(handle));
    // A machine that slept during the probe yields no measurement.
    const auto monotonicTook = clock.monotonicNow() - startedMonotonic;
    const auto wallTook = clock.wallNow() - startedWall;
    if (monotonicTook > kProbeTaskTimeout || wallTook > kProbeTaskTimeout)
        co_return NodeProbeResult{std::nullopt, std::nullopt, std::string(probe_codes::kAborted)};
    co_return result;
}

QCoro::Task<> NodeSelector::awaitProbe(OutboundNode node,
                                       QCoro::Task<std::optional<NodeProbeResult>> probe,
                                       std::shared_ptr<Attached> attached, CancelSignalPtr signal,
                                       std::uint64_t generation) {
    std::weak_ptr<bool> alive = alive_;
    std::optional<NodeProbeResult> result;
    try {
        std::optional<NodeProbeResult> answered = co_await std::move(probe);
        result = answered;
    } catch (...) {
        result.reset();
    }
    if (alive.expired())
        co_return;
    --pendingProbes_;
    recordProbeResult(node, result, attached, signal, generation);
}

void NodeSelector::recordProbeResult(const OutboundNode& node,
                                     const std::optional<NodeProbeResult>& result,
                                     const std::shared_ptr<Attached>& attached,
                                     const CancelSignalPtr& signal, std::uint64_t generation) {
    if (!result || result->errorCode == probe_codes::kAborted) {
        notifyProbeListeners();
        return;
    }
    if (signal->cancelled() || generation_ != generation || context_ != attached ||
        !isTunnelDownFor(*attached))
        return; // stale: nobody hears of it
    const bool reachable = result->latency && result->tlsOk != false;
    health_[healthKeyOf(node)] = NodeHealth{reachable ? NodeReachability::at(*result->latency)
                                                      : NodeReachability::unreachable(),
                                            now(), generation};
    notifyProbeListeners();
}

std::uint64_t NodeSelector::addProbeListener(std::function<void()> listener) {
    const std::uint64_t id = nextListenerId_++;
    probeListeners_.emplace_back(id, std::move(listener));
    return id;
}

void NodeSelector::removeProbeListener(std::uint64_t id) {
    std::erase_if(probeListeners_, [id](const auto& entry) { return entry.first == id; });
}

void NodeSelector::notifyProbeListeners() {
    const auto listeners = probeListeners_; // a listener may remove itself
    for (const auto& entry : listeners)
        entry.second();
}

std::string formatBreakerTime(std::chrono::system_clock::time_point time) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(fraction / 1000));
    std::string formatted = text;
    if (fraction % 1000 != 0) {
        std::snprintf(text, sizeof text, "%03d", static_cast<int>(fraction % 1000));
        formatted += text;
    }
    return formatted;
}

void wireNodeSelector(NodeSelector& selector, NodeSelectorContext context) {
    selector.attach(std::move(context));
    setConnectReordering([&selector](std::string encodedConfig, std::optional<std::string> tag) {
        return selector.reorderForConnect(std::move(encodedConfig), std::move(tag));
    });
}

} // namespace corvalin::connection
