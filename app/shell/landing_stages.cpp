#include "shell/landing_stages.h"

#include "platform/coroutines.h"
#include "platform/logging.h"
#include "platform/one_shot.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace corvalin::shell {
namespace {

using platform::OneShot;
using platform::OwnerGuard;

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

// Marks checks on the landing while it exists; background work outlives it and then marks
// nothing.
class CheckMarker {
public:
    explicit CheckMarker(LandingProgress* progress) : guard_(progress), progress_(progress) {}
    void mark(LandingCheckId id) const {
        if (guard_.alive())
            progress_->markCheckDone(id);
    }
    const OwnerGuard& guard() const { return guard_; }

private:
    OwnerGuard guard_;
    LandingProgress* progress_;
};

// Runs one session refresh and completes `done` with true when it ended, false when it failed.
// Both the bounded wait of the stages and the background continuation after that wait read it,
// so the refresh they wait for is the same run.
QCoro::Task<> settleRefresh(QCoro::Task<> refresh, std::shared_ptr<OneShot<bool>> done) {
    bool ended = true;
    try {
        co_await std::move(refresh);
    } catch (...) {
        ended = false;
        platform::log::warn(platform::log::landing(),
                            "Session refresh failed: ", describe(std::current_exception()));
    }
    done->complete(ended);
}

QCoro::Task<bool> refreshOutcome(std::shared_ptr<OneShot<bool>> done) {
    std::optional<bool> ended = co_await done->wait();
    co_return ended.value_or(false);
}

// A void step bounded by `limit`; true when it ended in time. Failures are swallowed.
QCoro::Task<bool> boundedStep(platform::Timers& timers, std::chrono::milliseconds limit,
                              QCoro::Task<> step, const char* what) {
    bool inTime = false;
    try {
        inTime = co_await platform::waitAtMost(timers, limit, std::move(step));
    } catch (...) {
        platform::log::warn(platform::log::landing(), what,
                            " failed: ", describe(std::current_exception()));
        co_return false;
    }
    if (!inTime)
        qCDebug(platform::log::landing, "%s passed its wait; it goes on in the background", what);
    co_return inTime;
}

QCoro::Task<> refreshAccountMarking(std::shared_ptr<LandingServices> services,
                                    platform::Timers& timers, LandingWaits waits,
                                    CheckMarker marker) {
    if (services->endpointMissing()) {
        qCDebug(platform::log::landing, "No endpoint known yet: the account checks stay open");
        co_return;
    }
    marker.mark(LandingCheckId::account);
    const bool verified = co_await boundedStep(
        timers, waits.account, services->verifyAuthentication(), "The authentication check");
    if (verified && !services->isAuthenticated()) {
        co_await boundedStep(timers, waits.guestAccount, services->bootstrapGuestAccount(),
                             "The guest account");
    }
    const bool catalogInTime =
        co_await boundedStep(timers, waits.catalog, services->refreshCatalog(), "The catalog");
    if (catalogInTime && services->catalogComplete())
        marker.mark(LandingCheckId::privacy);
}

// After the stages stopped waiting for the session: the same refresh's end, then the account
// refresh, behind the dashboard.
QCoro::Task<> accountAfterRefresh(std::shared_ptr<LandingServices> services,
                                  platform::Timers& timers, LandingWaits waits,
                                  std::shared_ptr<OneShot<bool>> refreshed, CheckMarker marker) {
    const bool ended = co_await refreshOutcome(refreshed);
    if (ended)
        co_await refreshAccountMarking(std::move(services), timers, waits, std::move(marker));
}

// The fast path's background work: the session refresh, then the account refresh.
QCoro::Task<> refreshBehindDashboard(std::shared_ptr<LandingServices> services,
                                     platform::Timers& timers, LandingWaits waits,
                                     CheckMarker marker) {
    try {
        co_await services->refreshSession();
    } catch (...) {
        platform::log::warn(platform::log::landing(),
                            "Session refresh failed: ", describe(std::current_exception()));
        co_return;
    }
    co_await refreshAccountMarking(std::move(services), timers, waits, std::move(marker));
}

} // namespace

LandingProgress::LandingProgress(std::shared_ptr<LandingServices> services,
                                 platform::Timers& timers, LandingWaits waits, QObject* parent)
    : QObject(parent), services_(std::move(services)), timers_(timers), waits_(waits) {
    setObjectName(QStringLiteral("landing-progress"));
}

LandingProgress::~LandingProgress() {
    entry_.cancel();
}

void LandingProgress::start() {
    if (started_)
        return;
    started_ = true;
    platform::launch(this, runLandingStages(this));
}

void LandingProgress::markCheckDone(LandingCheckId id) {
    if (!done_.insert(id).second)
        return;
    const std::string_view key = landingCheck(id).key;
    qCDebug(platform::log::landing, "Check ready: %.*s", static_cast<int>(key.size()), key.data());
    emit checkDone(id);
}

void LandingProgress::scheduleDashboardEntry() {
    entry_.cancel();
    entry_ = timers_.schedule(std::chrono::milliseconds::zero(), [this] {
        entry_ = {};
        emit dashboardEntryDue();
    });
}

QCoro::Task<bool> canUseCachedSession(std::shared_ptr<LandingServices> services,
                                      platform::Timers& timers, LandingWaits waits) {
    if (!services->isSessionReady() || !services->hasCacheStore())
        co_return false;
    bool loaded = false;
    try {
        loaded =
            co_await platform::waitAtMost(timers, waits.cacheReady, services->cacheStoreReady());
    } catch (...) {
        co_return false;
    }
    co_return loaded && services->hasCachedMembership();
}

QCoro::Task<> refreshLandingAccount(std::shared_ptr<LandingServices> services,
                                    platform::Timers& timers, LandingWaits waits,
                                    LandingProgress* progress) {
    co_await refreshAccountMarking(std::move(services), timers, waits, CheckMarker(progress));
}

QCoro::Task<> runLandingStages(LandingProgress* progress) {
    OwnerGuard guard(progress);
    const std::shared_ptr<LandingServices> services = progress->services();
    platform::Timers& timers = progress->timers();
    const LandingWaits waits = progress->waits();

    progress->markCheckDone(LandingCheckId::app);
    if (services->tunnelStatusReadable())
        progress->markCheckDone(LandingCheckId::simulation);

    const bool hasProvider = services->hasApiProvider();
    if (hasProvider) {
        const bool fast = co_await canUseCachedSession(services, timers, waits);
        co_await guard;
        if (fast) {
            qCDebug(platform::log::landing, "Cached session: the dashboard opens at once");
            progress->markCheckDone(LandingCheckId::account);
            progress->markCheckDone(LandingCheckId::privacy);
            progress->scheduleDashboardEntry();
            platform::launch(
                progress, refreshBehindDashboard(services, timers, waits, CheckMarker(progress)));
            co_return;
        }
    }
    if (!hasProvider) {
        progress->scheduleDashboardEntry();
        co_return;
    }

    // Made while the landing exists: the work below may outlive it.
    const CheckMarker marker(progress);
    auto refreshed = std::make_shared<OneShot<bool>>();
    platform::launch(progress, settleRefresh(services->refreshSession(), refreshed));
    std::optional<bool> ended =
        co_await platform::waitAtMost(timers, waits.session, refreshOutcome(refreshed));
    if (!ended) {
        qCDebug(platform::log::landing,
                "The session refresh passed its wait; the account refresh follows it later");
        // The landing may be gone by now; the work runs on all the same.
        platform::launch(guard.alive() ? progress : nullptr,
                         accountAfterRefresh(services, timers, waits, refreshed, marker));
    } else if (*ended) {
        co_await refreshAccountMarking(services, timers, waits, marker);
    }
    co_await guard;
    progress->scheduleDashboardEntry();
}

} // namespace corvalin::shell
