#include "connection/bridge/kwt_provider.h"

#include "connection/config/rule_set_helper.h"
#include "connection/connection_texts.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "platform/one_shot.h"
#include "platform/worker_pool.h"
#include "shell/user_messages.h"
#include "texts/app_localizations.h"

namespace corvalin::connection {
namespace {

using namespace tunnel_status;

bool isStoppedLike(const std::string& status) {
    return status == kStopped || status == kInvalid;
}

// Shown when a start is asked for without a configuration; a fixed English text.
constexpr const char* kConfigurationMissing = "Service configuration not available";

// Not a coroutine: the lambda and its captured path stay out of the coroutine frame.
QCoro::Task<> emptyOnWorker(std::filesystem::path path) {
    return platform::runOnWorkerPool([path = std::move(path)] { ServiceLogTail::emptyFile(path); });
}

// The question behind `askStartPermission`; the bridge lives as long as the process.
QCoro::Task<> askPermission(KwtBridge& bridge, KwtProvider::StartPermission answer) {
    const bool permitted = co_await bridge.checkKwtPermission();
    answer->complete(permitted);
}

} // namespace

bool isTransitionStatus(const std::string& status) {
    return status == kStarting || status == kStopping;
}

std::string tunnelStatusLabel(const texts::AppLocalizations& t, const std::string& status,
                              bool busy) {
    if (status == kStarting)
        return std::string(t.statusConnecting());
    if (status == kStopping)
        return std::string(t.statusDisconnecting());
    if (status == kStarted)
        return std::string(busy ? t.statusDisconnecting() : t.disconnect());
    if (isStoppedLike(status))
        return std::string(busy ? t.statusConnecting() : t.connect());
    return std::string(busy ? t.statusDisconnecting() : t.connect());
}

std::string tunnelStatusHeadline(const texts::AppLocalizations& t, const std::string& status) {
    if (status == kStarting)
        return std::string(t.statusConnecting());
    if (status == kStopping)
        return std::string(t.statusDisconnecting());
    if (status == kStarted)
        return std::string(t.statusConnected());
    return std::string(t.statusDisconnected());
}

std::uint32_t tunnelStatusColor(const std::string& status) {
    if (isTransitionStatus(status))
        return status_color::kOrange;
    if (status == kStarted)
        return status_color::kGreen;
    return status_color::kRed;
}

bool tunnelCanToggle(const std::string& status, bool busy) {
    return !busy && !isTransitionStatus(status);
}

KwtProvider::KwtProvider(KwtBridge& bridge, KwtProviderSeams seams, QObject* parent)
    : QObject(parent), bridge_(bridge), seams_(std::move(seams)),
      timers_(seams_.timers ? *seams_.timers : platform::systemTimers()),
      lifecycle_(seams_.lifecycle ? *seams_.lifecycle : platform::appLifecycle()) {
    setObjectName(QStringLiteral("kwt-provider"));
    if (!seams_.refreshRuleSets)
        seams_.refreshRuleSets = [] { return RuleSetHelper::refreshCurrentRuleSets(); };
    subscribeTunnelStatus();
}

KwtProvider::~KwtProvider() {
    if (!disposed_)
        dispose();
}

void KwtProvider::subscribeTunnelStatus() {
    lifecycleConnection_ =
        connect(&lifecycle_, &platform::AppLifecycleSource::stateChanged, this,
                [this](platform::AppLifecycleState state) { onControllerLifecycle(state); });
    statusSubscription_ = bridge_.statusStream().listen(
        this, {[this](const std::string& status) { applyStatusEvent(status); },
               {},
               [this](const std::monostate&) { onStatusError(); }});
    platform::launch(this, refreshStatus());
    platform::launch(this, initServiceLogFile());
}

void KwtProvider::applyStatusEvent(const std::string& status) {
    if (disposed_)
        return;
    const std::string previous = status_;
    ++statusChanges_;
    setStatus(status, isTransitionStatus(status));
    if (status == kStarted) {
        if (previous != kStarted) {
            startedAt_ = timers_.wallNow();
            startedAtMonotonic_ = timers_.monotonicNow();
            ruleSetRefreshDone_ = false;
            armRuleSetRefresh();
        }
        return;
    }
    startedAt_.reset();
    startedAtMonotonic_.reset();
    cancelRuleSetRefreshTimer();
}

void KwtProvider::onStatusError() {
    if (disposed_)
        return;
    ++statusChanges_;
    setStatus(kInvalid, false);
    startedAt_.reset();
    startedAtMonotonic_.reset();
    cancelRuleSetRefreshTimer();
}

void KwtProvider::setStatus(std::string status, bool busy) {
    status_ = std::move(status);
    busy_ = busy;
    emit changed();
}

QCoro::Task<> KwtProvider::refreshStatus() {
    platform::OwnerGuard guard(this);
    const std::uint64_t kept = statusChanges_;
    const std::string answer = co_await guard(bridge_.getKwtStatus());
    // A status event or a toggle while the question was open is newer than the answer.
    if (disposed_ || busy_ || statusChanges_ != kept)
        co_return;
    status_ = answer;
    busy_ = isTransitionStatus(answer);
    if (answer != kStarted) {
        startedAt_.reset();
        startedAtMonotonic_.reset();
        cancelRuleSetRefreshTimer();
    } else if (!startedAt_) {
        startedAt_ = timers_.wallNow();
        startedAtMonotonic_ = timers_.monotonicNow();
        ruleSetRefreshDone_ = false;
        armRuleSetRefresh();
    }
    emit changed();
}

KwtProvider::StartPermission KwtProvider::askStartPermission() {
    if (disposed_)
        return {};
    auto answer = std::make_shared<platform::OneShot<bool>>();
    platform::launch(this, askPermission(bridge_, answer));
    return answer;
}

QCoro::Task<> KwtProvider::toggleService(QObject* context, std::optional<std::string> config,
                                         StartPermission asked) {
    return toggleServiceImpl(QPointer<QObject>(context), std::move(config), std::move(asked));
}

QCoro::Task<> KwtProvider::toggleService() {
    // Callers without a screen only ever stop a running tunnel.
    if (status_ != kStarted)
        return []() -> QCoro::Task<> { co_return; }();
    return toggleServiceImpl({}, std::nullopt, {});
}

QCoro::Task<bool> KwtProvider::startPermission(StartPermission asked) {
    if (asked) {
        const std::optional<bool> answer = co_await asked->wait();
        co_return answer.value_or(false);
    }
    const bool answer = co_await bridge_.checkKwtPermission();
    co_return answer;
}

void KwtProvider::settleToggle(QObject* context, std::string_view message) {
    if (!message.empty() && context != nullptr)
        shell::showUserError(context, std::string(message));
    if (disposed_)
        return;
    busy_ = false;
    emit changed();
}

QCoro::Task<> KwtProvider::toggleServiceImpl(QPointer<QObject> context,
                                             std::optional<std::string> config,
                                             StartPermission asked) {
    if (disposed_ || busy_ || isTransitionStatus(status_))
        co_return;
    platform::OwnerGuard guard(this);
    const std::string status = status_;
    ++statusChanges_;
    busy_ = true;
    emit changed();
    try {
        if (isStoppedLike(status)) {
            // The permission is asked for on every start, before the configuration is read
            // (or was asked for this start while its configuration was being prepared).
            const bool permitted = co_await guard(startPermission(std::move(asked)));
            if (!permitted) {
                const bool granted = co_await guard(bridge_.requestKwtPermission());
                if (!granted) {
                    settleToggle(context, connectionTexts(context).servicePermissionRequired());
                    co_return;
                }
                co_await guard(platform::sleepFor(timers_, seams_.permissionSettle));
            }
            if (!config || config->empty()) {
                settleToggle(context, kConfigurationMissing);
                co_return;
            }
            // A clear of the log file still under way ends first, so the run's first lines
            // are not cut away with the old ones.
            ClearsDone clears{*this};
            co_await clears;
            const bool started = co_await guard(bridge_.startKwt(*config));
            if (!started)
                settleToggle(context, connectionTexts(context).failedToStartService());
            // A true answer leaves the busy flag to the status events.
        } else if (status == kStarted) {
            const bool stopped = co_await guard(bridge_.stopKwt());
            if (!stopped)
                settleToggle(nullptr, {});
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        if (disposed_)
            co_return;
        busy_ = false;
        status_ = kInvalid;
        emit changed();
    }
}

QCoro::Task<bool> KwtProvider::applyRouteMode(bool global) {
    if (disposed_ || status_ != kStarted)
        co_return false;
    const bool switched = co_await bridge_.selectOutbound(global ? "Proxy" : "direct-out");
    co_return switched;
}

std::string KwtProvider::statusLabel(const texts::AppLocalizations& t) const {
    return tunnelStatusLabel(t, status_, busy_);
}

std::string KwtProvider::statusHeadline(const texts::AppLocalizations& t) const {
    return tunnelStatusHeadline(t, status_);
}

void KwtProvider::armRuleSetRefresh() {
    if (ruleSetRefreshTimer_.active())
        return; // a running timer runs on unchanged
    ruleSetRefreshTimer_ =
        timers_.schedule(seams_.ruleSetRefreshDelay, [this] { onRuleSetRefreshTimer(); });
}

void KwtProvider::cancelRuleSetRefreshTimer() {
    ruleSetRefreshTimer_.cancel();
    ruleSetRefreshTimer_ = {};
}

void KwtProvider::onRuleSetRefreshTimer() {
    ruleSetRefreshTimer_ = {};
    if (disposed_ || status_ != kStarted)
        return;
    startRuleSetRefresh();
}

void KwtProvider::refreshRuleSetsIfDue() {
    if (disposed_ || status_ != kStarted || ruleSetRefreshDone_ || !startedAtMonotonic_)
        return;
    if (timers_.monotonicNow() - *startedAtMonotonic_ < seams_.ruleSetRefreshDelay)
        return;
    cancelRuleSetRefreshTimer();
    startRuleSetRefresh();
}

void KwtProvider::startRuleSetRefresh() {
    ruleSetRefreshDone_ = true;
    platform::launch(this, seams_.refreshRuleSets());
}

void KwtProvider::onControllerLifecycle(platform::AppLifecycleState state) {
    if (state == platform::AppLifecycleState::resumed && !disposed_)
        platform::launch(this, resumeRefresh());
}

QCoro::Task<> KwtProvider::resumeRefresh() {
    platform::OwnerGuard guard(this);
    co_await guard(refreshStatus());
    refreshRuleSetsIfDue();
}

// --- service log ------------------------------------------------------------------------------

QCoro::Task<> KwtProvider::initServiceLogFile() {
    platform::OwnerGuard guard(this);
    try {
        const std::optional<std::string> path = co_await guard(bridge_.getLogFilePath());
        if (!path || path->empty()) {
            platform::log::warn(platform::log::kwtProvider(),
                                "Error: No log path returned from native");
            co_return;
        }
        logTail_ = std::make_unique<ServiceLogTail>(std::filesystem::path(*path));
        platform::log::warn(platform::log::kwtProvider(), "Using native log path: ", *path);
        if (!disposed_)
            startServiceLogPolling();
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::kwtProvider(),
                            "Error initializing log file: ", error.what());
    }
}

std::optional<std::filesystem::path> KwtProvider::serviceLogPath() const {
    if (!logTail_)
        return std::nullopt;
    return logTail_->path();
}

void KwtProvider::startServiceLogPolling() {
    logReadTimer_.cancel();
    onLogReadTick();
}

void KwtProvider::onLogReadTick() {
    if (disposed_)
        return;
    // Periodic: each tick schedules the next before it reads.
    logReadTimer_ = timers_.schedule(seams_.logReadInterval, [this] { onLogReadTick(); });
    readServiceLogTail();
}

void KwtProvider::readServiceLogTail() {
    if (reading_ || clearsUnderWay_ > 0 || !logTail_)
        return;
    reading_ = true;
    try {
        std::optional<ServiceLogTail::Read> read = logTail_->readAppended();
        if (read) {
            // A shorter file (emptied or rotated) drops the held lines without a notice; the
            // next appended line notifies.
            if (read->restarted)
                log_.clear();
            if (!read->text.empty())
                appendServiceLog(read->text);
        }
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::kwtProvider(), "Error reading logs: ", error.what());
    }
    reading_ = false;
}

void KwtProvider::appendServiceLog(const std::string& text) {
    if (disposed_)
        return;
    if (log_.append(text))
        emit changed();
}

QCoro::Task<> KwtProvider::clearServiceLogs() {
    platform::OwnerGuard guard(this);
    log_.clear();
    ++clearsUnderWay_;
    if (logTail_) {
        // Emptying the file waits for the disk (freeing its blocks), so a worker does it; reads
        // skip their ticks meanwhile.
        try {
            co_await guard(emptyOnWorker(logTail_->path()));
        } catch (const platform::OwnerGone&) {
            throw;
        } catch (const std::exception& error) {
            platform::log::warn(platform::log::kwtProvider(),
                                "Error clearing logs: ", error.what());
        }
        logTail_->reset();
    }
    ++clearGeneration_;
    --clearsUnderWay_;
    emit changed();
    // A start that waited goes on at once, not a turn of the event loop later.
    if (clearsUnderWay_ == 0)
        for (std::coroutine_handle<> waiter : std::exchange(clearWaiters_, {}))
            waiter.resume();
}

std::string KwtProvider::exportServiceLogs() const {
    return log_.exportText(timers_.wallNow());
}

void KwtProvider::dispose() {
    if (disposed_)
        return;
    disposed_ = true;
    disconnect(lifecycleConnection_);
    logReadTimer_.cancel();
    cancelRuleSetRefreshTimer();
    statusSubscription_.cancel();
    bridge_.closeStatusStream();
}

} // namespace corvalin::connection
