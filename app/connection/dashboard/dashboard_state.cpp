/*
 * Runs the dashboard's connect flow, configuration restarts, route-mode changes and the disconnect
 * on an expired membership. A press checks network, account and membership, prepares a
 * configuration, toggles the tunnel and arms a recheck. That recheck stores the configuration that
 * worked or makes one retry with a fresh one, which a second recheck settles. A repeating timer,
 * account changes and app resumes lead to the expiry check. The flows are coroutines that share
 * flags and the last configuration, so they test the screen or context again after waits. start()
 * connects the signals and timers, and dispose() ends them.
 */
#include "connection/dashboard/dashboard_state.h"

#include "api/api_provider.h"
#include "backend/api_result.h"
#include "backend/cache_store.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/config/config_helper.h"
#include "connection/connection_texts.h"
#include "connection/dashboard/membership_expiry.h"
#include "platform/app_connectivity.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/logging.h"
#include "platform/one_shot.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/user_messages.h"
#include "texts/app_localizations.h"

#include <algorithm>

namespace corvalin::connection {
namespace {

using namespace tunnel_status;
using platform::HapticFeedback;

constexpr std::chrono::milliseconds kExpiryMessageDuration{3000};

// An empty text counts like none, so both lead to the same fallback or error.
bool usable(const std::optional<std::string>& config) {
    return config && !config->empty();
}

std::string describe(const std::exception_ptr& error) {
    return backend::errorText(error);
}

// A step whose failure the flow handles itself (a task cannot carry an exception_ptr as its
// value, so it travels in a record).
struct StepOutcome {
    std::exception_ptr failure;
};

// Runs the step: no failure on success, else the failure. The end of the flow's owner still
// ends the flow.
QCoro::Task<StepOutcome> failureOf(QCoro::Task<> step) {
    StepOutcome outcome;
    try {
        co_await std::move(step);
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// A configuration fetch whose failure counts as no configuration (logged with `what`).
QCoro::Task<std::optional<std::string>> configOrNone(QCoro::Task<std::optional<std::string>> fetch,
                                                     std::string what) {
    std::optional<std::string> config;
    std::exception_ptr failure;
    try {
        config = co_await std::move(fetch);
    } catch (const platform::OwnerGone&) {
        // Passed on, else the end of the owner would be logged as a failed fetch and look like a
        // configuration that is not available.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        platform::log::warn(platform::log::dashboard(), what, " failed: ", describe(failure));
    co_return config;
}

} // namespace

// The services hold plain pointers to adapters owned by the same record. Moving the record keeps
// them valid, as the adapters live on the heap, but the record must outlive the state that uses
// its services. What is not found stays null, and the flows below check for that.
AppDashboardServices dashboardServicesFor(const QObject* place) {
    AppDashboardServices found;
    if (auto* api = shell::findApiProvider(place)) {
        found.account = std::make_unique<ApiProviderAccount>(*api);
        found.services.account = found.account.get();
    }
    if (auto* store = shell::findCacheStore(place)) {
        found.settings = std::make_unique<CacheStoreSettings>(*store);
        found.services.settings = found.settings.get();
    }
    found.services.tunnel = shell::findKwtProvider(place);
    return found;
}

// The later initializers read services_, not the parameter, which has been moved from by then. The
// callbacks left empty get their defaults here, so the flows call them without a check. No signal
// is connected and no timer runs until start().
DashboardState::DashboardState(DashboardServices services, QObject* context, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      timers_(services_.timers ? *services_.timers : platform::systemTimers()),
      lifecycle_(services_.lifecycle ? *services_.lifecycle : platform::appLifecycle()),
      context_(context), tunnel_(services_.tunnel) {
    setObjectName(QStringLiteral("dashboard-state"));
    if (!services_.prepareConfig)
        services_.prepareConfig = [](std::string config, std::optional<std::string> zone) {
            return ConfigHelper::prepareConfig(std::move(config), std::move(zone));
        };
    if (!services_.disableCacheFile)
        services_.disableCacheFile = &ConfigHelper::disableCacheFile;
    if (!services_.navigate)
        services_.navigate = [](QObject* place, const std::string& location) {
            shell::navigateTo(place, location);
        };
    if (services_.connectivity == nullptr)
        services_.connectivity = platform::appConnectivity();
    // The watcher asks for the pending flag through a callback, so it sees the value of the moment
    // and keeps no copy.
    attention_ = std::make_unique<ConnectionAttentionWatcher>(
        timers_, lifecycle_, services_.attentionDialogs, [this] { return connectPending_; });
}

DashboardState::~DashboardState() {
    dispose();
}

void DashboardState::start() {
    if (disposed_)
        return;
    attention_->listenTo(tunnel_);
    // The notifier is known here only as a QObject, so the signal is connected by name and not by
    // a typed pointer.
    if (services_.account != nullptr)
        if (QObject* notifier = services_.account->notifier())
            accountConnection_ =
                connect(notifier, SIGNAL(changed()), this, SLOT(onAccountChanged()));
    lifecycleConnection_ =
        connect(&lifecycle_, &platform::AppLifecycleSource::stateChanged, this,
                [this](platform::AppLifecycleState state) { onDashboardLifecycle(state); });
    // The timer covers later expiries; the direct check after it acts on one that has already
    // passed, without waiting for the first interval.
    scheduleExpiryCheck();
    checkMembershipExpiry();
    attention_->evaluate();
}

void DashboardState::dispose() {
    if (disposed_)
        return;
    // Set first, so a second call, such as the destructor's after an explicit one, returns at
    // once. Flows that are already waiting are not cancelled here.
    disposed_ = true;
    cancelRecheckTimers();
    expiryCheckTimer_.cancel();
    attention_->dispose();
    disconnect(accountConnection_);
    disconnect(lifecycleConnection_);
}

const texts::AppLocalizations& DashboardState::texts() const {
    return connectionTexts(context_.data());
}

// Does nothing once the context is gone, so a flow may call it after a wait without a test of its
// own.
void DashboardState::navigate(const std::string& location) {
    if (contextMounted())
        services_.navigate(context_.data(), location);
}

// Reads the wall clock of the same object that runs the timers, so a replaced one governs both the
// delays and the expiry comparisons.
std::chrono::system_clock::time_point DashboardState::now() const {
    return timers_.wallNow();
}

void DashboardState::setConnectPending(bool pending) {
    if (connectPending_ == pending)
        return;
    connectPending_ = pending;
    emit changed();
    // The controller's signal does not announce the pending flag, so the watcher must be told of
    // its change here.
    attention_->evaluate();
}

// The attempt outlasts the pending flag: pending ends when the start request returns, while the
// attempt stays open until a recheck settles it. connectRecheck() uses it to tell a failed start
// from a tunnel that is simply stopped.
void DashboardState::setAttemptActive(bool active) {
    if (connectAttemptActive_ == active)
        return;
    connectAttemptActive_ = active;
    emit changed();
}

// For the ways out of a press before the tunnel is toggled, where no recheck will follow to end
// the attempt.
void DashboardState::closeAttempt() {
    setAttemptActive(false);
    setConnectPending(false);
}

// Stops timers that have not fired yet; a recheck that is already running goes on.
void DashboardState::cancelRecheckTimers() {
    recheckTimer_.cancel();
    recheckTimer_ = {};
    retryRecheckTimer_.cancel();
    retryRecheckTimer_ = {};
}

// Does not cancel an earlier timer itself, unlike armRetryRecheck(); the caller does that first.
void DashboardState::armRecheck() {
    recheckTimer_ = timers_.schedule(kRecheckDelay, [this] {
        recheckTimer_ = {};
        platform::launch(this, connectRecheck());
    });
}

void DashboardState::armRetryRecheck() {
    retryRecheckTimer_.cancel();
    retryRecheckTimer_ = timers_.schedule(kRecheckDelay, [this] {
        retryRecheckTimer_ = {};
        platform::launch(this, retryRecheck());
    });
}

// The arguments are taken by value because the task keeps them across its wait, when a caller's
// temporary could be gone.
QCoro::Task<std::string> DashboardState::prepare(std::string config,
                                                 std::optional<std::string> zone) {
    std::string prepared = co_await services_.prepareConfig(std::move(config), std::move(zone));
    co_return prepared;
}

// --- connect flow -----------------------------------------------------------------------------

QCoro::Task<bool> DashboardState::hasNetwork() {
    // After the wait this task uses locals only, so it needs no owner guard of its own; the caller
    // wraps it in one.
    platform::Connectivity* connectivity = services_.connectivity;
    if (connectivity == nullptr)
        co_return true;
    platform::ConnectionKinds kinds;
    bool failed = false;
    try {
        kinds = co_await connectivity->checkConnectivity();
    } catch (...) {
        failed = true; // a failing question lets the connect go on
    }
    if (failed)
        co_return true;
    // One kind other than "none" is enough: "none" alone gives false, "none" with "wifi" gives
    // true, and an empty list gives false.
    co_return std::any_of(kinds.begin(), kinds.end(),
                          [](const std::string& kind) { return kind != "none"; });
}

// The status given with the press, if there is one, chooses between the stop and start branches,
// so a tunnel change since the button was built does not turn one into the other. The checks run
// from cheap to slow, and the attempt is opened after they have passed, so the early returns have
// no flags to undo.
QCoro::Task<> DashboardState::onConnectPressed(std::optional<std::string> statusAtBuild) {
    // Waits on other tasks go through the guard, which ends the flow if this object is destroyed
    // meanwhile; the lines after a wait may then use members.
    platform::OwnerGuard guard(this);
    const std::string builtStatus =
        statusAtBuild ? *statusAtBuild : (tunnel_ ? tunnel_->tunnelStatus() : kStopped);
    // Launched and not awaited, so clearing the logs does not hold up the press.
    if (tunnel_)
        platform::launch(tunnel_, tunnel_->clearServiceLogs());
    // The start's permission question goes out with the press when the checks that need no
    // waiting already pass, so its round trip runs beside the network check and the
    // preparation; the start below takes its answer (a refusal there drops the prepared text).
    KwtProvider::StartPermission permission;
    if (tunnel_ && builtStatus != kStarted && startLooksAllowed())
        permission = tunnel_->askStartPermission();

    const bool online = co_await guard(hasNetwork());
    if (!contextMounted())
        co_return;
    if (!online) {
        platform::playHaptic(HapticFeedback::heavyImpact);
        shell::showUserError(context_, std::string(texts().noNetworkConnection()));
        co_return;
    }
    if (builtStatus == kStarted) {
        // A stop: no check follows it.
        platform::playHaptic(HapticFeedback::mediumImpact);
        // Launched with the tunnel as its owner, so the stop is not tied to the life of the
        // dashboard.
        if (tunnel_)
            platform::launch(tunnel_, tunnel_->toggleService(context_, lastConfig_));
        co_return;
    }
    ConnectAccount* account = services_.account;
    if (account == nullptr) {
        shell::showUserError(context_, std::string(texts().serviceUnavailable()));
        co_return;
    }
    if (!account->isAuthenticated()) {
        shell::showUserWarning(context_, std::string(texts().pleaseLoginToContinue()));
        navigate("/profile?showLoginGuide=true");
        co_return;
    }
    // Both conditions are needed: a user who is no member but whose membership does not count as
    // expired goes on to the next check.
    if (!account->isMember() && account->isMembershipExpired()) {
        shell::showUserWarning(context_, std::string(texts().activateMembershipContinue()));
        navigate("/shop");
        co_return;
    }
    // The checks above use the account's flags; this one compares the expiry date with the clock
    // and refreshes the membership when the date has passed.
    const bool expired = co_await guard(refreshMembershipBeforeConnect());
    if (expired) {
        if (screenMounted() && contextMounted()) {
            platform::playHaptic(HapticFeedback::heavyImpact);
            shell::showUserWarning(context_,
                                   std::string(texts().membershipHasExpiredRenewContinue()));
            navigate("/shop");
        }
        co_return;
    }
    if (!screenMounted() || !contextMounted())
        co_return;

    platform::playHaptic(HapticFeedback::mediumImpact);
    setAttemptActive(true);
    setConnectPending(true);

    std::optional<std::string> config =
        co_await guard(configOrNone(account->getTunnelConfig(), "configuration fetch"));
    // The text of an earlier run stands in when the fetch failed or gave nothing; it may be none
    // as well, which the check below handles.
    if (!usable(config))
        config = lastConfig_;
    if (!contextMounted()) {
        if (screenMounted())
            closeAttempt();
        co_return;
    }
    if (!usable(config)) {
        shell::showUserError(context_, std::string(texts().serviceConfigurationNotAvailableTry()));
        closeAttempt();
        co_return;
    }

    // Still empty when the early checks did not pass at the press, for example with an expiry date
    // of yesterday that the refresh above has since moved to next month.
    if (!permission && tunnel_)
        permission = tunnel_->askStartPermission(); // asked beside the preparation at least
    std::optional<std::string> zone =
        services_.settings ? services_.settings->selectedZone() : std::nullopt;
    const std::string prepared = co_await guard(prepare(*config, zone));
    // The fetched text, not the prepared one, is what a successful start stores.
    lastConfig_ = config;
    startedConfigToStore_ = config;
    emit changed();
    if (!contextMounted()) {
        if (screenMounted())
            closeAttempt();
        co_return;
    }
    // A timer left from an earlier press could fire during the toggle, find the tunnel STOPPED
    // with the attempt open, and begin a retry beside this start.
    cancelRecheckTimers();
    if (tunnel_)
        co_await guard(tunnel_->toggleService(context_, prepared, permission));
    if (!screenMounted())
        co_return;
    setConnectPending(false);
    // Another press may have armed a timer while this flow waited, and armRecheck() does not
    // cancel it.
    cancelRecheckTimers();
    armRecheck();
}

// Repeats the account and expiry checks of the press without waiting. A false does not refuse the
// connect; it just leaves the permission question for later in the flow.
bool DashboardState::startLooksAllowed() const {
    const ConnectAccount* account = services_.account;
    if (account == nullptr || !account->isAuthenticated())
        return false;
    if (!account->isMember() && account->isMembershipExpired())
        return false;
    return !isExpiryPassed(membershipExpiryText(), now());
}

// True means the connect must stop. Without a passed date there is no request at all. With a date
// of yesterday, a refresh that brings next month gives false, and one that leaves yesterday gives
// true.
QCoro::Task<bool> DashboardState::refreshMembershipBeforeConnect() {
    platform::OwnerGuard guard(this);
    if (!isExpiryPassed(membershipExpiryText(), now()))
        co_return false;
    std::exception_ptr failure;
    if (services_.account != nullptr) {
        const StepOutcome refresh =
            co_await guard(failureOf(services_.account->refreshMembership()));
        failure = refresh.failure;
    }
    if (failure) {
        // A failing refresh lets the connect go on.
        platform::log::warn(platform::log::dashboard(),
                            "membership refresh before connect failed: ", describe(failure));
        co_return false;
    }
    co_return isExpiryPassed(screenMounted() ? membershipExpiryText() : std::nullopt, now());
}

// Runs once the recheck delay is over and settles the attempt by the tunnel's status: STOPPED
// leads to the retry, STARTED stores the configuration, and another status leaves things as they
// are.
QCoro::Task<> DashboardState::connectRecheck() {
    platform::OwnerGuard guard(this);
    const std::string status = tunnel_ ? tunnel_->tunnelStatus() : kStopped;
    ConnectAccount* account = services_.account;
    // Without an open attempt a STOPPED tunnel is no failed start, and nothing is retried.
    if (status == kStopped && connectAttemptActive_) {
        // The start failed or the tunnel fell back: one retry on a fresh configuration.
        if (account != nullptr) {
            // Asked whatever the expiry date says, unlike before a connect. A failure is logged,
            // and the cached expiry below decides with what is known.
            const StepOutcome refresh = co_await guard(failureOf(account->refreshMembership()));
            const std::exception_ptr failure = refresh.failure;
            if (failure)
                platform::log::warn(platform::log::dashboard(),
                                    "membership refresh before retry failed: ", describe(failure));
        }
        if (account == nullptr || account->isCachedMembershipExpired()) {
            if (screenMounted())
                setAttemptActive(false);
            if (contextMounted()) {
                shell::showUserWarning(context_,
                                       std::string(texts().membershipHasExpiredRenewContinue()));
                navigate("/shop");
            }
            co_return;
        }
        // Goes past the stored configuration, since the text used for the start may be the reason
        // it failed.
        const std::optional<std::string> fresh = co_await guard(
            configOrNone(account->fetchFreshTunnelConfig(), "configuration fetch for the retry"));
        if (usable(fresh) && screenMounted() && contextMounted()) {
            const std::string retryText = services_.disableCacheFile(*fresh);
            std::optional<std::string> zone =
                services_.settings ? services_.settings->selectedZone() : std::nullopt;
            const std::string prepared = co_await guard(prepare(retryText, zone));
            // Keeps the text as fetched; the change made by disableCacheFile() applies to this
            // retry alone and is not stored.
            lastConfig_ = fresh;
            retryConfigToStore_ = fresh;
            emit changed();
            if (contextMounted()) {
                // Not awaited, so the delay of the second recheck counts from the request; on the
                // first start it counts from the toggle's return.
                if (tunnel_)
                    platform::launch(tunnel_, tunnel_->toggleService(context_, prepared));
                armRetryRecheck();
            }
            co_return;
        }
        // No usable fresh configuration, or the screen or context has gone: the attempt ends here
        // without a second start.
        if (screenMounted())
            setAttemptActive(false);
        if (contextMounted())
            shell::showUserError(context_, std::string(texts().failedToStartService()));
        co_return;
    }
    if (status == kStarted) {
        if (startedConfigToStore_ && screenMounted() && account != nullptr)
            co_await guard(account->storeTunnelConfig(*startedConfigToStore_));
        // Cleared even when it was not stored, so a later recheck cannot store the text of this
        // start.
        startedConfigToStore_.reset();
        setAttemptActive(false);
    }
    // Otherwise the attempt stays open until the next press.
}

// Ends the attempt either way and arms no further timer, which keeps the retries at one.
QCoro::Task<> DashboardState::retryRecheck() {
    platform::OwnerGuard guard(this);
    const std::string status = tunnel_ ? tunnel_->tunnelStatus() : kStopped;
    if (status == kStarted && retryConfigToStore_ && screenMounted()) {
        if (services_.account != nullptr)
            co_await guard(services_.account->storeTunnelConfig(*retryConfigToStore_));
        retryConfigToStore_.reset();
        setAttemptActive(false);
        co_return;
    }
    // No second retry.
    if (screenMounted())
        setAttemptActive(false);
    if (contextMounted())
        shell::showUserError(context_, std::string(texts().failedToStartService()));
}

// Fetches a configuration, settles the zone and prepares the text; the tunnel is touched only if
// it is STARTED and the options ask for a restart. In the other cases the new text stays as the
// last configuration.
QCoro::Task<> DashboardState::restartWithNewConfig(RestartOptions options) {
    platform::OwnerGuard guard(this);
    ConnectAccount* account = services_.account;
    if (account == nullptr || !account->isAuthenticated())
        co_return;
    // A named task, not a conditional expression of temporaries inside the co_await (which
    // GCC 12 destroys twice).
    QCoro::Task<std::optional<std::string>> fetch =
        options.forceRefresh ? account->refreshTunnelConfig() : account->getTunnelConfig();
    const std::optional<std::string> config =
        co_await guard(configOrNone(std::move(fetch), "configuration fetch for the restart"));
    if (!usable(config)) {
        if (screenMounted())
            shell::showUserError(context_,
                                 std::string(texts().serviceConfigurationNotAvailableTry()));
        co_return;
    }
    ConnectSettings* settings = services_.settings;
    std::optional<std::string> zone = options.zone;
    // With the stored selection the given zone is ignored. Otherwise the given zone is written to
    // the settings before the preparation, and a none is written too, replacing an earlier choice.
    if (options.useStoredSelection)
        zone = settings ? settings->selectedZone() : std::nullopt;
    else if (settings != nullptr)
        settings->setSelectedZone(options.zone);
    const std::string prepared = co_await guard(prepare(*config, zone));
    if (!screenMounted())
        co_return;
    lastConfig_ = config;
    emit changed();

    if (!tunnel_ || tunnel_->tunnelStatus() != kStarted || !options.restart)
        co_return; // the next connect fetches and prepares again
    std::exception_ptr restartFailure;
    try {
        // The status was just read as STARTED, so this toggle without a configuration is the stop
        // half of the restart.
        co_await guard(tunnel_->toggleService(context_, std::nullopt));
        // The toggle may return before the tunnel is down. The status is read before each sleep,
        // so a tunnel already STOPPED costs no wait, and a controller that has gone ends the loop.
        for (int poll = 0; poll < kStopPolls; ++poll) {
            if (!tunnel_ || tunnel_->tunnelStatus() == kStopped)
                break;
            co_await guard(platform::sleepFor(timers_, kStopPollInterval));
        }
        // The start is requested only from a confirmed STOPPED, because a toggle on a tunnel still
        // running would not mean a start.
        if (tunnel_ && tunnel_->tunnelStatus() == kStopped && screenMounted())
            co_await guard(tunnel_->toggleService(context_, prepared));
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        restartFailure = std::current_exception();
    }
    if (restartFailure) {
        platform::log::warn(platform::log::dashboard(),
                            "Error restarting service with new config: ", describe(restartFailure));
        if (screenMounted())
            shell::showUserError(context_, std::string(texts().failedToStartService()));
    }
}

QCoro::Task<> DashboardState::changeRouteMode(bool global) {
    platform::OwnerGuard guard(this);
    ConnectSettings* settings = services_.settings;
    // Choosing the current mode again ends here, without a fetch or a signal.
    if (settings == nullptr || settings->routeModeGlobal() == global)
        co_return;
    // Read before the waits, so it tells whether the tunnel ran when the mode was chosen.
    const bool wasStarted = tunnel_ && tunnel_->tunnelStatus() == kStarted;
    routeModeChanging_ = true;
    emit changed();
    std::exception_ptr failure;
    bool finished = false;
    try {
        // Comes before the fetch below, as requests carry the new route-mode header only once the
        // mode is stored.
        co_await guard(settings->setRouteModeGlobal(global));
        if (screenMounted()) {
            // A running tunnel switches at once where it can; it is not restarted, and the new
            // mode applies from the next connect.
            if (wasStarted && tunnel_)
                co_await guard(tunnel_->applyRouteMode(global));
            if (screenMounted()) {
                co_await guard(restartWithNewConfig({std::nullopt, true, true, false}));
                finished = true;
            }
        }
    } catch (const platform::OwnerGone&) {
        // The owner has gone, so the flag below must not be touched any more.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if ((finished || failure) && screenMounted()) {
        routeModeChanging_ = false;
        emit changed();
    }
    // Passed to the caller after the flag is cleared, so a failed change does not leave the
    // dashboard showing a change in progress.
    if (failure)
        std::rethrow_exception(failure);
}

// --- membership expiry ------------------------------------------------------------------------

std::optional<std::string> DashboardState::membershipExpiryText() const {
    // The two sources are read in separate try blocks, so a failure of the service still leaves
    // the cached date, and the reverse. The service's text comes first in the choice between them.
    std::optional<std::string> fromService;
    std::optional<std::string> fromCache;
    try {
        if (services_.account != nullptr)
            fromService = services_.account->membershipExpiresAt();
    } catch (...) {
    }
    try {
        if (services_.settings != nullptr)
            fromCache = services_.settings->membershipExpiredAt();
    } catch (...) {
    }
    return firstNonBlank(fromService, fromCache);
}

void DashboardState::scheduleExpiryCheck() {
    expiryCheckTimer_.cancel();
    expiryCheckTimer_ = timers_.schedule(kExpiryCheckInterval, [this] {
        // Armed again before the check, so the series goes on whatever the check does.
        scheduleExpiryCheck();
        checkMembershipExpiry();
    });
}

void DashboardState::checkMembershipExpiry() {
    if (!screenMounted())
        return;
    const std::optional<std::string> expiry = membershipExpiryText();
    if (!isExpiryPassed(expiry, now())) {
        // Once the date is no longer passed, as after a renewal, the notice is free again for the
        // next expiry.
        expiryMessageShown_ = false;
        return;
    }
    if (tunnel_ && isExpiredWhileStarted(expiry, tunnel_->tunnelStatus(), now()) &&
        !expiryDisconnectRunning_) {
        // Set before the launch, because the task clears it at its end and may do so before
        // launch() returns. It also keeps the timer, a resume or an account change from toggling
        // the tunnel a second time while the stop is in progress.
        expiryDisconnectRunning_ = true;
        platform::launch(this, expiryDisconnect(tunnel_));
    }
}

void DashboardState::onDashboardLifecycle(platform::AppLifecycleState state) {
    // An expiry that passed while the app was in the background is handled on return, not at the
    // next interval.
    if (state == platform::AppLifecycleState::resumed)
        checkMembershipExpiry();
}

// start() connects this slot by name, so a rename here must be made there too; the compiler does
// not notice a mismatch.
void DashboardState::onAccountChanged() {
    checkMembershipExpiry();
}

QCoro::Task<> DashboardState::expiryDisconnect(QPointer<KwtProvider> controller) {
    platform::OwnerGuard guard(this);
    std::optional<std::string> message;
    // Taken before the waits, while the screen can still supply its language; afterwards the
    // context may be gone.
    if (screenMounted())
        message = std::string(texts().membershipHasExpiredSoConnection());
    bool stopped = false;
    std::exception_ptr failure;
    try {
        // Thrown so that a controller that has gone takes the same path as a failed toggle: a log
        // line and a new try at a later check.
        if (!controller)
            throw std::runtime_error("the tunnel controller is gone");
        co_await guard(controller->toggleService());
        stopped = co_await guard(waitForTunnelStop(controller));
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        platform::log::warn(platform::log::dashboard(),
                            "expiry disconnect failed: ", describe(failure));
        stopped = false;
    }
    // Cleared on success and on failure alike, else an unconfirmed stop would block the next check
    // from trying again.
    expiryDisconnectRunning_ = false;
    if (!stopped) {
        platform::log::warn(platform::log::dashboard(),
                            "expiry disconnect not confirmed (tunnel still STARTED); will retry "
                            "on the next check");
        co_return;
    }
    // One notice per expiry. Without a message, because the screen was gone at the beginning, the
    // flow ends here too.
    if (expiryMessageShown_ || !message)
        co_return;
    expiryMessageShown_ = true;
    platform::playHaptic(HapticFeedback::heavyImpact);
    // Shown without a context: the messenger finds the app's navigator, so the notice
    // reaches the user even when the dashboard has gone meanwhile.
    shell::showUserWarning(nullptr, *message, kExpiryMessageDuration);
    platform::launch(this, refreshMembershipAfterExpiry());
}

// True means the tunnel is no longer STARTED, so STOPPING counts as stopped, and so does a
// controller that has gone.
QCoro::Task<bool> DashboardState::waitForTunnelStop(QPointer<KwtProvider> controller) {
    platform::OwnerGuard guard(this);
    auto stillStarted = [&controller] {
        return controller && controller->tunnelStatus() == kStarted;
    };
    if (!stillStarted())
        co_return true;
    // The status was read once before the loop and is read again after each sleep, so three polls
    // would mean four reads. False comes back when the last one still finds STARTED.
    for (int poll = 0; poll < kExpiryStopPolls; ++poll) {
        co_await guard(platform::sleepFor(timers_, kExpiryStopPollInterval));
        if (!stillStarted())
            co_return true;
    }
    co_return false;
}

QCoro::Task<> DashboardState::refreshMembershipAfterExpiry() {
    platform::OwnerGuard guard(this);
    ConnectAccount* account = services_.account;
    // The user may have signed out or left the screen during the disconnect; there is no
    // membership to ask for then.
    if (!screenMounted() || account == nullptr || !account->isAuthenticated())
        co_return;
    const StepOutcome refresh = co_await guard(failureOf(account->refreshMembership()));
    if (const std::exception_ptr failure = refresh.failure)
        platform::log::warn(platform::log::dashboard(),
                            "membership refresh after expiry failed: ", describe(failure));
}

} // namespace corvalin::connection
