/*
 * Checks the profile controller's flows (refresh, legal documents, logout, homepage) without any
 * page. The scripted services record calls by name, and the flags set on them choose answers or
 * exceptions, so a test sets the flags, runs one coroutine to its end and compares the recorded
 * order. The record keeps growing between runs, which is why tests clear it before a second one.
 * Time is virtual, so a pause ends when the test advances the timers.
 */
#include "account/fake_profile_services.h"
#include "account/profile_controller.h"
#include "captured_log.h"
#include "platform/timers.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace corvalin::account;
using corvalin::Json;
using testing_support::runTask;
using testing_support::runVoidTask;
using Calls = std::vector<std::string>;

// The controller is handed the address of the services and the timers, so both are declared before
// it and outlive it. It is held by pointer so that a test can destroy it in the middle of a flow.
struct ControllerFixture : ::testing::Test {
    corvalin::platform::ManualTimers timers;
    FakeProfileServices services;
    std::unique_ptr<ProfileController> controller =
        std::make_unique<ProfileController>(&services, nullptr, timers);
};

TEST_F(ControllerFixture, RefreshOrderSignedInAndSignedOut) {
    services.authenticated = true;
    ASSERT_TRUE(runVoidTask(controller->refresh()));
    EXPECT_EQ(services.calls,
              (Calls{"verifyAuthentication", "refreshMembership", "loadDevices", "loadReferralCode",
                     "loadReferralStats", "refreshTunnelConfig", "loadSupportTickets"}));

    services.calls.clear();
    services.authenticated = false;
    ASSERT_TRUE(runVoidTask(controller->refresh()));
    // Signed out, the five account reloads drop out, and the tunnel configuration is still
    // refreshed.
    EXPECT_EQ(services.calls, (Calls{"verifyAuthentication", "refreshTunnelConfig"}));
}

TEST_F(ControllerFixture, TheVerifiedSessionDecidesWhatIsReloaded) {
    // The check signs the account out: only the configuration follows.
    services.authenticated = true;
    // The hook changes the state during the verification itself, so this passes just when the
    // refresh reads the sign-in state after the check and not before it.
    services.onVerify = [this] { services.authenticated = false; };
    ASSERT_TRUE(runVoidTask(controller->refresh()));
    EXPECT_EQ(services.calls, (Calls{"verifyAuthentication", "refreshTunnelConfig"}));
}

// The two failures are handled differently: a failed verification leaves refresh() as an exception
// before any reload runs, while a failed ticket load, the last step, is logged and the refresh
// still completes.
TEST_F(ControllerFixture, FailedVerificationEndsTheRefreshAFailedTicketLoadIsSkipped) {
    services.authenticated = true;
    services.verifyThrows = true;
    EXPECT_THROW(runVoidTask(controller->refresh()), std::runtime_error);
    EXPECT_EQ(services.calls, (Calls{"verifyAuthentication"}));

    services.calls.clear();
    services.verifyThrows = false;
    services.supportTicketsThrow = true;
    // Set up before the run, since the message is written while the refresh is going on.
    testing_support::CapturedLog log;
    ASSERT_TRUE(runVoidTask(controller->refresh()));
    EXPECT_EQ(services.calls.back(), "loadSupportTickets");
    EXPECT_TRUE(
        log.contains("[ProfileScreen] Support ticket cache refresh skipped: tickets unavailable"));
}

TEST_F(ControllerFixture, LegalDocumentFromTheFirstCompleteEntryElseNone) {
    // The first entry has an empty privacy policy and is passed over, although the terms alone
    // would be usable; the second entry has both texts and is chosen.
    services.legalDocuments =
        Json::array({Json{{"user_agreement", "only terms"}, {"privacy_policy", ""}},
                     Json{{"user_agreement", "T"}, {"privacy_policy", "P"}}});
    auto entry = runTask(controller->chooseLegalDocument());
    // The outer optional tells that the task finished with a result, the inner one whether a
    // document was found. "No document" is therefore a set outer value with an empty inner one.
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((**entry)["user_agreement"], "T");

    // Nothing complete from the service and no cache: none (the sheet says unavailable).
    services.legalDocuments = Json::array({Json{{"user_agreement", "T"}, {"privacy_policy", ""}}});
    entry = runTask(controller->chooseLegalDocument());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(*entry);

    // An exception from the service ends the same way as an empty choice, with the reason in the
    // log.
    services.legalDocumentsThrow = true;
    testing_support::CapturedLog log;
    entry = runTask(controller->chooseLegalDocument());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(*entry);
    EXPECT_TRUE(log.contains(
        "Failed to synchronize legal document for display: legal documents unavailable"));
}

TEST_F(ControllerFixture, LogoutLocalOnlyForAGuestAndTheFailureText) {
    services.authenticated = true;
    auto outcome = runTask(controller->logout(true));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(services.calls, (Calls{"logout(localOnly)"}));

    services.calls.clear();
    // A code other than the successful one without a text gives the general message; a text from
    // the service, as in the next answer, is passed on unchanged.
    services.logoutAnswer = {1, std::nullopt};
    outcome = runTask(controller->logout(false));
    EXPECT_EQ(services.calls, (Calls{"logout"}));
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(outcome->failure, "Logout failed");
    services.logoutAnswer = {2, std::string("Service busy")};
    EXPECT_EQ(runTask(controller->logout(false))->failure, "Service busy");
}

// An address that matches the placeholder suffix is turned away before the services are asked to
// open anything. The other three outcomes separate an opened address, a refusal and an exception.
TEST_F(ControllerFixture, HomepageOpensNothingForThePlaceholderAndReportsARefusal) {
    using Outcome = ProfileController::HomepageOutcome;
    EXPECT_EQ(runTask(controller->openHomepage({"https://www.x.invalid", ".x.invalid"})),
              Outcome::placeholder);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(runTask(controller->openHomepage({"https://corvalin.example", ".x.invalid"})),
              Outcome::opened);
    EXPECT_EQ(services.openedUrls, (Calls{"https://corvalin.example"}));
    services.openUrlAnswer = false;
    EXPECT_EQ(runTask(controller->openHomepage({"https://corvalin.example", ".x.invalid"})),
              Outcome::notOpened);
    services.openUrlThrows = true;
    EXPECT_EQ(runTask(controller->openHomepage({"https://corvalin.example", ".x.invalid"})),
              Outcome::failed);
}

TEST_F(ControllerFixture, AFlowWhoseControllerGoesEndsWithoutAResult) {
    // The flow returns true just after the pause, so a missing error at the end would mean that it
    // went on after its controller was gone.
    auto pause = [](ProfileController* owner) -> QCoro::Task<bool> {
        co_await owner->pauseAfterLogout();
        co_return true;
    };
    auto outcome = testing_support::startTask(pause(controller.get()));
    // Destroys the controller while the flow is suspended in its pause. Time is advanced
    // afterwards so that a timer left behind would get its chance to fire.
    controller.reset();
    timers.advance(std::chrono::milliseconds(100));
    testing_support::drainEvents();
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->error); // OwnerGone: launch ends such a flow quietly
}

} // namespace
