// The landing's stages in virtual time over fake services: which checks are marked, when the
// dashboard entry comes, and what runs on behind it.

#include "platform/one_shot.h"
#include "shell/landing_stages.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace corvalin::shell {
namespace {

using namespace std::chrono_literals;
using platform::ManualTimers;
using platform::OneShot;
using testing_support::drainEvents;

// One operation of the fake: ends at once, or when the test opens its gate (true: it ended,
// false: it failed).
struct Step {
    // Left false, run() ends without waiting; set to true before the call, it makes run() stop at
    // the gate.
    bool held = false;
    int calls = 0;
    std::shared_ptr<OneShot<bool>> gate = std::make_shared<OneShot<bool>>();
    std::function<void()> effect;

    void open(bool ok = true) { gate->complete(ok); }
    // The call is counted before the wait, so calls tells how often the step was started, not how
    // often it ended. effect runs only on success, and is read after the wait, so a test can still
    // set it while the step is held.
    QCoro::Task<> run() {
        ++calls;
        if (held) {
            auto shot = gate; // kept alive across the wait
            std::optional<bool> ok = co_await shot->wait();
            // An empty result counts as a failure, like a gate opened with false.
            if (!ok.value_or(false))
                throw std::runtime_error("the fake step failed");
        }
        if (effect)
            effect();
    }
};

// The defaults describe a first start: provider, tunnel and store are there, but no session, no
// cached membership and no authenticated account. The plain answers are read at the moment of each
// call, so a test can change them while a flow is waiting.
struct FakeServices final : LandingServices {
    bool tunnel = true;
    bool provider = true;
    bool sessionReady = false;
    bool store = true;
    bool membershipCached = false;
    bool noEndpoint = false;
    bool authenticated = false;
    bool catalogFull = true;
    Step storeReady, refresh, verify, guest, catalog;

    bool tunnelStatusReadable() override { return tunnel; }
    bool hasApiProvider() override { return provider; }
    bool isSessionReady() override { return sessionReady; }
    bool hasCacheStore() override { return store; }
    QCoro::Task<> cacheStoreReady() override { return storeReady.run(); }
    bool hasCachedMembership() override { return membershipCached; }
    QCoro::Task<> refreshSession() override { return refresh.run(); }
    bool endpointMissing() override { return noEndpoint; }
    QCoro::Task<> verifyAuthentication() override { return verify.run(); }
    bool isAuthenticated() override { return authenticated; }
    QCoro::Task<> bootstrapGuestAccount() override { return guest.run(); }
    QCoro::Task<> refreshCatalog() override { return catalog.run(); }
    bool catalogComplete() override { return catalogFull; }
};

// Time stands still here unless a test calls advance(), which is how waits of seconds can be
// checked to the millisecond. progress is declared after timers and services, so it is destroyed
// before them.
class LandingStagesTest : public ::testing::Test {
protected:
    LandingStagesTest() {
        progress = std::make_unique<LandingProgress>(services, timers);
        // The connection ends with its sender. A test that makes a new progress has to connect
        // again, or entries stays at 0.
        QObject::connect(progress.get(), &LandingProgress::dashboardEntryDue,
                         [this] { ++entries; });
    }

    // Ends what the test left waiting, so no flow outlives the test.
    void TearDown() override {
        // Gates a test has opened already are completed a second time here. Just the current
        // services are reached: a test that replaces them must itself open what it held in the
        // earlier ones.
        for (Step* step : {&services->storeReady, &services->refresh, &services->verify,
                           &services->guest, &services->catalog})
            step->open();
        settle();
    }

    // Lets the event loop deliver what is due, then the timers at the current time.
    void settle() {
        // One pass is not enough: a delivered event can start a timer that is due now, and a
        // firing timer can resume a flow that posts further events. Advancing by 0 ms fires what
        // is due without moving the clock, and the last drain delivers what the fourth pass left.
        for (int i = 0; i < 4; ++i) {
            drainEvents();
            timers.advance(0ms);
        }
        drainEvents();
    }
    void advance(std::chrono::milliseconds by) {
        timers.advance(by);
        settle();
    }
    bool done(LandingCheckId id) const { return progress->isDone(id); }

    ManualTimers timers;
    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
    std::unique_ptr<LandingProgress> progress;
    int entries = 0;
};

TEST_F(LandingStagesTest, CachedSessionMarksEverythingAtOnceAndRefreshesBehindTheDashboard) {
    services->sessionReady = true;
    services->membershipCached = true;
    // Holding the refresh proves that the entry and the four marks do not wait for it.
    services->refresh.held = true;
    progress->start();
    settle();

    EXPECT_EQ(progress->doneChecks().size(), 4U);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(services->verify.calls, 0); // waits for the session refresh behind the dashboard

    // Set before the gate opens, because the flow runs on as soon as the refresh ends. With an
    // authenticated account it goes from the check straight to the catalog, without making a
    // guest.
    services->authenticated = true;
    services->refresh.open();
    settle();
    EXPECT_EQ(services->verify.calls, 1);
    EXPECT_EQ(services->guest.calls, 0);
    EXPECT_EQ(services->catalog.calls, 1);
}

TEST_F(LandingStagesTest, CacheStoreSlowerThanItsWaitTakesTheBoundedPath) {
    services->sessionReady = true;
    services->membershipCached = true;
    // Session and membership are both cached, as in the fast path above; only the store, which
    // never reports ready here, keeps the flow from taking it.
    services->storeReady.held = true;
    progress->start();
    settle();
    EXPECT_EQ(services->refresh.calls, 0);

    advance(1500ms);
    EXPECT_EQ(services->refresh.calls, 1); // no fast path: the session is refreshed first
    EXPECT_TRUE(done(LandingCheckId::account));
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, FirstStartMakesAGuestAccountAndMarksEveryCheckInOrder) {
    // The order is recorded from the signal, since doneChecks() returns a set, which does not keep
    // it.
    std::vector<LandingCheckId> order;
    QObject::connect(progress.get(), &LandingProgress::checkDone,
                     [&order](LandingCheckId id) { order.push_back(id); });
    // Stands for what a successful guest start changes: without it isAuthenticated() would go on
    // answering false after the call.
    services->guest.effect = [this] { services->authenticated = true; };
    progress->start();
    settle();

    EXPECT_EQ(services->guest.calls, 1);
    EXPECT_EQ(order,
              (std::vector<LandingCheckId>{LandingCheckId::app, LandingCheckId::simulation,
                                           LandingCheckId::account, LandingCheckId::privacy}));
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, SessionRefreshPastItsWaitEntersAndLetsTheAccountRefreshFollowLater) {
    services->refresh.held = true;
    progress->start();
    settle();

    // The wait is 8000 ms: at 7999 nothing has happened, and one millisecond more brings the
    // entry. The refresh itself is not given up or started again, so its count stays at 1.
    advance(7999ms);
    EXPECT_EQ(entries, 0);
    advance(1ms);
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(done(LandingCheckId::account));
    EXPECT_EQ(services->refresh.calls, 1);

    // The same refresh ends later: the account refresh follows it and its marks still land.
    services->guest.effect = [this] { services->authenticated = true; };
    services->refresh.open();
    settle();
    EXPECT_EQ(services->refresh.calls, 1);
    EXPECT_EQ(services->guest.calls, 1);
    EXPECT_TRUE(services->authenticated);
    EXPECT_TRUE(done(LandingCheckId::account));
    EXPECT_TRUE(done(LandingCheckId::privacy));
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, FailedSessionRefreshEntersWithoutTheAccountRefresh) {
    services->refresh.held = true;
    progress->start();
    settle();
    // No time is advanced in this test, so the entry comes from the failure itself and not from
    // the end of the 8 s wait. Unlike a late success, a failure is not followed by the
    // authentication check.
    services->refresh.open(false);
    settle();

    EXPECT_EQ(entries, 1);
    EXPECT_EQ(services->verify.calls, 0);
    EXPECT_FALSE(done(LandingCheckId::account));
}

TEST_F(LandingStagesTest, WithoutAnEndpointNeitherAccountNorPrivacyIsMarked) {
    services->noEndpoint = true;
    progress->start();
    settle();

    EXPECT_TRUE(done(LandingCheckId::app));
    EXPECT_FALSE(done(LandingCheckId::account));
    EXPECT_FALSE(done(LandingCheckId::privacy));
    EXPECT_EQ(services->verify.calls, 0);
    EXPECT_EQ(services->catalog.calls, 0);
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, GuestAccountFailingOrTooSlowStillLoadsTheCatalog) {
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slower than 10 s" : "failing");
        // Each pass needs fresh services, as the call counts and gates carry over otherwise. They
        // are made before the progress, which is built over them.
        services = std::make_shared<FakeServices>();
        progress = std::make_unique<LandingProgress>(services, timers);
        entries = 0;
        QObject::connect(progress.get(), &LandingProgress::dashboardEntryDue,
                         [this] { ++entries; });
        services->guest.held = true;
        progress->start();
        settle();
        EXPECT_EQ(services->guest.calls, 1);
        EXPECT_EQ(services->catalog.calls, 0);

        if (slow) {
            // The guest account's wait is 10 s: after 9999 ms the catalog has not been asked for,
            // at 10000 it has, although the guest step is still held.
            advance(9999ms);
            EXPECT_EQ(services->catalog.calls, 0);
            advance(1ms);
        } else {
            services->guest.open(false);
            settle();
        }
        EXPECT_EQ(services->catalog.calls, 1);
        EXPECT_TRUE(done(LandingCheckId::privacy));
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(LandingStagesTest, FailedAuthenticationCheckSkipsTheGuestAccount) {
    services->verify.held = true;
    progress->start();
    settle();
    // authenticated is false here, which in the first-start test leads to a guest account. A check
    // that fails is not taken as that answer, so no guest is made, yet the catalog is still
    // loaded.
    services->verify.open(false);
    settle();

    EXPECT_EQ(services->guest.calls, 0);
    EXPECT_EQ(services->catalog.calls, 1);
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, PrivacyNeedsProductsAndBonusesAndACatalogInTime) {
    services->authenticated = true;
    // The refresh itself succeeds; the incomplete catalog alone keeps privacy unmarked, and it
    // does not hold up the entry.
    services->catalogFull = false;
    progress->start();
    settle();
    EXPECT_TRUE(done(LandingCheckId::account));
    EXPECT_FALSE(done(LandingCheckId::privacy));
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, CatalogSlowerThanItsWaitLeavesPrivacyOpen) {
    services->authenticated = true;
    services->catalog.held = true;
    progress->start();
    settle();
    // The catalog's wait ends at 8000 ms and the entry comes without it.
    advance(8000ms);
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(done(LandingCheckId::privacy));

    services->catalog.open(); // ends after its wait: nothing more is marked
    settle();
    EXPECT_FALSE(done(LandingCheckId::privacy));
}

TEST_F(LandingStagesTest, WithoutProviderOrTunnelOnlyTheAppCheckAndTheEntry) {
    services->provider = false;
    services->tunnel = false;
    progress->start();
    settle();

    // Comparing the whole set also rules out the simulation mark, which the first-start test gets
    // with both provider and tunnel present.
    EXPECT_EQ(progress->doneChecks(), std::set<LandingCheckId>{LandingCheckId::app});
    EXPECT_EQ(services->refresh.calls, 0);
    EXPECT_EQ(entries, 1);
}

TEST_F(LandingStagesTest, ScreenClosedDuringAWaitRunsNothingAgainstIt) {
    services->refresh.held = true;
    progress->start();
    settle();
    // Destroyed while the refresh is waiting, so the flow resumes with no progress object left.
    progress.reset();

    advance(8000ms);
    services->guest.effect = [this] { services->authenticated = true; };
    services->refresh.open();
    settle();
    // The work goes on behind the closed screen; nothing touches it (the sanitizers watch).
    EXPECT_EQ(services->guest.calls, 1);
    EXPECT_EQ(services->catalog.calls, 1);
    EXPECT_EQ(entries, 0);
    // A timer left here would still fire later for a screen that is gone.
    EXPECT_EQ(timers.pendingTimers(), 0U);
}

TEST_F(LandingStagesTest, ScreenClosedBeforeTheEntryFiresCancelsIt) {
    services->provider = false;
    progress->start();
    // Only events are drained, not settle(): that would also fire the timers due at 0 ms, and the
    // entry would no longer be pending.
    drainEvents();
    EXPECT_TRUE(progress->entryPending());
    progress.reset();
    settle();
    EXPECT_EQ(entries, 0);
}

TEST_F(LandingStagesTest, AnotherEntryReplacesThePendingOne) {
    // Called directly, without start(), so no stage adds an entry of its own to the count.
    progress->scheduleDashboardEntry();
    progress->scheduleDashboardEntry();
    settle();
    EXPECT_EQ(entries, 1);
}

} // namespace
} // namespace corvalin::shell
