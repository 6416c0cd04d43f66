#pragma once

// The landing screen's start-up work, without widgets: which checks are done, the stages that
// drive the provider far enough for the dashboard to open with data, and the scheduled entry
// into the dashboard. Every wait is bounded; work that outlives its wait goes on behind the
// dashboard and only marks checks while the landing still exists.

#include "platform/timers.h"
#include "shell/landing_checks.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <set>

namespace corvalin::shell {

// What the stages use of the app-wide objects (ApiProvider, CacheStore, tunnel controller).
// The screen fills it from its lookups; tests hand in fakes. Operations on an object that is
// missing or gone do nothing.
class LandingServices {
public:
    virtual ~LandingServices() = default;

    // The tunnel controller was found and its status could be read.
    virtual bool tunnelStatusReadable() = 0;

    virtual bool hasApiProvider() = 0;
    // A restored session with a current user and a token.
    virtual bool isSessionReady() = 0;
    virtual bool hasCacheStore() = 0;
    // Completes when the cache store's stored values are loaded.
    virtual QCoro::Task<> cacheStoreReady() = 0;
    virtual bool hasCachedMembership() = 0;

    // The start-up sequence (normally the one the entry started), then the provider notifies.
    virtual QCoro::Task<> refreshSession() = 0;
    virtual bool endpointMissing() = 0;
    // The quick authentication check.
    virtual QCoro::Task<> verifyAuthentication() = 0;
    virtual bool isAuthenticated() = 0;
    // The silent guest account.
    virtual QCoro::Task<> bootstrapGuestAccount() = 0;
    // Reloads bonuses and products.
    virtual QCoro::Task<> refreshCatalog() = 0;
    // Both the products and the bonuses are non-empty lists.
    virtual bool catalogComplete() = 0;
};

// How long each stage is waited for before the landing moves on.
struct LandingWaits {
    std::chrono::milliseconds cacheReady{1500};
    std::chrono::milliseconds session{8000};
    std::chrono::milliseconds account{8000};
    std::chrono::milliseconds guestAccount{10000};
    std::chrono::milliseconds catalog{8000};
};

// The landing's state: the checks done so far and the pending dashboard entry. The screen owns
// it, shows its checks and plays the fade when the entry is due; when the screen goes, so does
// this object, and nothing touches it afterwards.
class LandingProgress : public QObject {
    Q_OBJECT

public:
    LandingProgress(std::shared_ptr<LandingServices> services, platform::Timers& timers,
                    LandingWaits waits = {}, QObject* parent = nullptr);
    ~LandingProgress() override;

    // Starts the stages (once; later calls do nothing).
    void start();

    // Adds the check to the done ones and tells the screen, unless it is done already.
    void markCheckDone(LandingCheckId id);
    bool isDone(LandingCheckId id) const { return done_.contains(id); }
    const std::set<LandingCheckId>& doneChecks() const { return done_; }

    // Replaces a pending entry by a new one due on the next turn of the timers.
    void scheduleDashboardEntry();
    bool entryPending() const { return entry_.active(); }

    const std::shared_ptr<LandingServices>& services() const { return services_; }
    platform::Timers& timers() const { return timers_; }
    const LandingWaits& waits() const { return waits_; }

signals:
    void checkDone(corvalin::shell::LandingCheckId id);
    // The entry fired while the landing exists: fade out, then go to the dashboard.
    void dashboardEntryDue();

private:
    std::shared_ptr<LandingServices> services_;
    platform::Timers& timers_;
    LandingWaits waits_;
    std::set<LandingCheckId> done_;
    platform::TimerHandle entry_;
    bool started_ = false;
};

// The stage work, started once after the landing's first frame.
QCoro::Task<> runLandingStages(LandingProgress* progress);

// True when a restored session and a cached membership let the landing skip every wait; the
// cache store gets `waits.cacheReady` to load. Never fails: a failure or time-out is false.
QCoro::Task<bool> canUseCachedSession(std::shared_ptr<LandingServices> services,
                                      platform::Timers& timers, LandingWaits waits);

// The account, guest and public-list refresh. Marks "account" and "privacy" on the progress
// while it exists; runs to its end even when the progress is gone.
QCoro::Task<> refreshLandingAccount(std::shared_ptr<LandingServices> services,
                                    platform::Timers& timers, LandingWaits waits,
                                    LandingProgress* progress);

} // namespace corvalin::shell
