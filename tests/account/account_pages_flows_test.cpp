// The account page's deletion flow and the devices and orders pages' actions without a
// window: virtual time, a tap table of their own, scripted ports and recorded page calls.

#include "account/account_lists_flow.h"
#include "account/account_page_flow.h"
#include "account/scripted_account_ports.h"
#include "platform/coroutines.h"
#include "recording_hooks.h"
#include "test_helpers.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvalin::account;
using namespace std::chrono_literals;
using corvalin::Json;
using corvalin::texts::AppLocalizations;
using Message = RecordingHooks::Message;

namespace {

// The table is built at the first call and lives until the program ends, so the pointer that env()
// hands to the flows stays valid.
const AppLocalizations& en() {
    static const std::unique_ptr<AppLocalizations> table = AppLocalizations::forTable("en");
    return *table;
}

// The tap table is built on the manual timers, so timers must stay declared before it. Time moves
// only when a test advances it, which makes delays exact and the tests quick.
struct PagesFixture : ::testing::Test {
    corvalin::platform::ManualTimers timers;
    corvalin::shell::TapDebouncer taps{timers};
    RecordingHooks hooks;

    // Every call refers to the same timers and tap table, so flows made from separate calls share
    // both.
    AccountEnvironment env() {
        return AccountEnvironment{timers, taps, "help@corvalin.test", [] { return &en(); }};
    }
    // The first drain lets launched work run up to its delay, so that the delay is registered
    // before time moves; the second runs whatever the timers woke. advance(0ms) therefore finishes
    // work that needs no waiting.
    void advance(std::chrono::milliseconds by) {
        testing_support::drainEvents();
        timers.advance(by);
        testing_support::drainEvents();
    }
    // Lets leftover delays, such as the 500 ms before leaving for the profile, run out while the
    // ports and hooks still exist.
    void TearDown() override { advance(2s); }
};

// The flow is declared after the port and so is destroyed before it. It reaches the port through a
// callback, which is why SetUp can still fill in the member after the flow has been built.
struct AccountPageFlowTest : PagesFixture {
    ScriptedAccountDetails port;
    std::unique_ptr<AccountPageFlow> flow = std::make_unique<AccountPageFlow>(
        env(), hooks, [this]() -> AccountDetailsPort* { return &port; });

    void SetUp() override { port.fillSampleMember(); }
    // Takes an e-mail account from the account view to the code step, leaving one
    // sendAccountDeletionCode call in the port. The 300 ms covers the request and the move to the
    // next step; tests that count calls start from that one.
    void openCodeStep() {
        flow->tapDeleteAction();
        flow->typePassword("secret-pass");
        flow->tapContinue();
        advance(300ms);
    }
};

TEST_F(AccountPageFlowTest, GuestDeleteActionSignsOutLocallyAndNeverOpensTheDeletionPage) {
    port.guest = true;
    flow->tapDeleteAction();
    advance(0ms);
    EXPECT_FALSE(flow->deletePageShown());
    // The exact list shows that a guest causes no server deletion, only the local sign-out.
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"logoutLocally", {}}}));
    EXPECT_EQ(hooks.locations, (std::vector<std::string>{"/profile"}));
}

TEST_F(AccountPageFlowTest, SignedOutWhileOpenRedirectsToTheLoginGuideOnce) {
    flow->checkSignedIn();
    EXPECT_TRUE(hooks.locations.empty());
    port.authenticated = false;
    flow->checkSignedIn();
    // The second check finds the same signed-out state and must not redirect again, so one
    // location is expected rather than two.
    flow->checkSignedIn();
    EXPECT_EQ(hooks.locations, (std::vector<std::string>{"/profile?showLoginGuide=true"}));
}

TEST_F(AccountPageFlowTest, UsernameAccountIsDeletedInOneStepThenLeavesForTheProfile) {
    // A username is what selects the one-step deletion; without it the flow asks for a mailed code
    // first.
    port.usernameValue = "adalovelace";
    flow->tapDeleteAction();
    EXPECT_TRUE(flow->deletePageShown());
    EXPECT_EQ(hooks.forwards, 1);
    // Without a password the button does nothing.
    flow->tapContinue();
    advance(0ms);
    EXPECT_TRUE(port.calls.empty());
    flow->typePassword("secret-pass");
    flow->tapContinue();
    flow->tapContinue(); // a double tap is absorbed
    advance(0ms);
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"deleteUsernameAccount", {"secret-pass"}}}));
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"success", "Account deleted successfully"}}));
    EXPECT_FALSE(flow->codeSent());
    // Checks both sides of the 500 ms pause that keeps the success message on view: nothing at 499
    // ms, the navigation at 500 ms.
    advance(499ms);
    EXPECT_TRUE(hooks.locations.empty());
    advance(1ms);
    EXPECT_EQ(hooks.locations, (std::vector<std::string>{"/profile"}));
}

TEST_F(AccountPageFlowTest, FailedDeletionShowsTheProviderTextOrTheFallback) {
    port.usernameValue = "adalovelace";
    port.deleteAnswer = false;
    // The provider's own text wins; the general text is used only when there is none.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::string("Wrong password"), "Wrong password"},
        {std::nullopt, "Account deletion failed"},
    };
    flow->tapDeleteAction();
    flow->typePassword("secret-pass");
    for (const auto& [error, shown] : cases) {
        hooks.messages.clear();
        port.failureError = error;
        // Moves past the tap guard, as otherwise the second round's tap would be absorbed as a
        // double tap. The password is typed once before the loop, so the second round also shows
        // that a failure keeps it.
        timers.advance(600ms);
        flow->tapContinue();
        advance(0ms);
        EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", shown}}));
    }
    // A failed deletion leaves the user on the page.
    EXPECT_TRUE(hooks.locations.empty());
}

TEST_F(AccountPageFlowTest, EmailAccountReachesTheCodeStepWithTheResendLinkOffered) {
    openCodeStep();
    EXPECT_EQ(port.calls,
              (std::vector<ScriptedCall>{{"sendAccountDeletionCode", {"secret-pass"}}}));
    EXPECT_TRUE(flow->codeSent());
    // One forward move to the password step and one to the code step.
    EXPECT_EQ(hooks.forwards, 2);
    EXPECT_EQ(hooks.focuses, 1);
    // The first code does not start the countdown, so the link can be used at once; only a resend
    // starts the wait.
    EXPECT_TRUE(flow->countdown().linkOffered());

    // Two resend taps within a second send one request; the countdown then runs from 60.
    corvalin::platform::launch(flow.get(), flow->resendDeletionCode());
    corvalin::platform::launch(flow.get(), flow->resendDeletionCode());
    advance(0ms);
    // The first request plus a single resend, although two resends were launched before either
    // could run.
    EXPECT_EQ(port.calls.size(), 2u);
    EXPECT_EQ(hooks.messages.back(), (Message{"info", "Verification code sent"}));
    EXPECT_EQ(flow->countdown().seconds(), 60);
    EXPECT_FALSE(flow->countdown().linkOffered());
    // 60 - 59 leaves 1, still without the link; one more second reaches zero and offers it again.
    advance(59s);
    EXPECT_EQ(flow->countdown().seconds(), 1);
    advance(1s);
    EXPECT_TRUE(flow->countdown().linkOffered());
}

TEST_F(AccountPageFlowTest, RefusedCodeRequestStaysOnThePasswordStep) {
    // The port refuses the request and supplies the text that the flow is expected to show.
    port.codeAnswer = {false, std::string("Incorrect password")};
    flow->tapDeleteAction();
    flow->typePassword("nope-nope");
    flow->tapContinue();
    advance(300ms);
    EXPECT_FALSE(flow->codeSent());
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", "Incorrect password"}}));
}

TEST_F(AccountPageFlowTest, ShortCodeIsRefusedLocallyAndACompleteOneDeletes) {
    openCodeStep();
    // Five digits, one short of a full code. The flow reads the cells through the hooks when
    // verifying, so setting this string is all the typing needed.
    hooks.cells = "12345";
    flow->tapVerify();
    advance(0ms);
    EXPECT_EQ(flow->deletionError(), "Enter verification code");
    // Still only the request from openCodeStep: the short code never reached the port.
    EXPECT_EQ(port.calls.size(), 1u);
    flow->codeEdited();
    EXPECT_EQ(flow->deletionError(), "");

    hooks.cells = "123456";
    // Called directly instead of through tapVerify, which was already tapped at this same virtual
    // time.
    flow->verifyDeletionCode();
    advance(0ms);
    // The password from the first step is sent along with the code, so the flow has to hold on to
    // it between the steps.
    EXPECT_EQ(port.calls.back(), (ScriptedCall{"deleteAccount", {"secret-pass", "123456"}}));
    EXPECT_EQ(hooks.messages.back(), (Message{"success", "Account deleted successfully"}));
    advance(500ms);
    EXPECT_EQ(hooks.locations, (std::vector<std::string>{"/profile"}));
}

TEST_F(AccountPageFlowTest, RejectedCodeMarksTheCellsAndKeepsTheDigits) {
    openCodeStep();
    port.deleteAnswer = false;
    // The first two texts are about the code and both give the same line under the cells. "Server
    // busy" says nothing about the code, so it appears only as a message.
    const std::pair<std::string, std::string> cases[] = {
        {"Invalid verification code", "Invalid verification code"},
        {"Code expired", "Invalid verification code"},
        {"Server busy", ""},
    };
    for (const auto& [error, underCells] : cases) {
        port.failureError = error;
        hooks.cells = "654321";
        hooks.messages.clear();
        // Clears the text left by the previous round; without this the "Server busy" case could
        // find the old error still under the cells.
        flow->codeEdited();
        flow->verifyDeletionCode();
        advance(0ms);
        EXPECT_EQ(flow->deletionError(), underCells) << error;
        EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", error}})) << error;
        EXPECT_EQ(hooks.cells, "654321");
    }
}

TEST_F(AccountPageFlowTest, BackFromTheCodeStepKeepsThePasswordAndClearsTheCells) {
    openCodeStep();
    hooks.cells = "12";
    // With two digits this only sets the error under the cells, which gives the later check for an
    // empty error something to prove.
    flow->verifyDeletionCode();
    flow->back();
    EXPECT_TRUE(flow->codeSent()); // until the backward transition ends
    // Plays the end of the transition; the step changes and the cells are cleared only then, so
    // they do not change while still in view.
    hooks.finishBackward();
    EXPECT_FALSE(flow->codeSent());
    EXPECT_EQ(flow->deletionError(), "");
    EXPECT_EQ(hooks.clears, 1);
    EXPECT_EQ(flow->password(), "secret-pass");
    EXPECT_TRUE(flow->deletePageShown());
    // Continuing again asks for a new code.
    timers.advance(600ms);
    flow->tapContinue();
    advance(300ms);
    // The first code request and the new one: going back does not let the earlier code be reused.
    EXPECT_EQ(port.calls.size(), 2u);

    // Back (or cancel) on the password step returns to the account view and forgets it.
    hooks.finishBackward();
    // This leaves the code step and the next back() leaves the password step, where the password
    // is dropped too.
    flow->back();
    hooks.finishBackward();
    flow->back();
    EXPECT_FALSE(flow->deletePageShown());
    EXPECT_EQ(flow->password(), "");
}

TEST_F(AccountPageFlowTest, NavigationAfterThePageClosedIsDropped) {
    port.usernameValue = "adalovelace";
    flow->tapDeleteAction();
    flow->typePassword("secret-pass");
    flow->tapContinue();
    advance(0ms);
    // Destroys the flow after the deletion has succeeded but before its 500 ms pause is over.
    // Advancing a full second then passes the moment of navigation, and nothing may be recorded.
    flow.reset();
    advance(1s);
    EXPECT_TRUE(hooks.locations.empty());
}

// Both flows use one port and one set of hooks, so the recorded calls show the order across the
// two lists. The port is declared first and outlives them.
struct AccountListsFlowTest : PagesFixture {
    ScriptedAccountLists port;
    std::unique_ptr<AccountListsFlow> devices = make(AccountListsFlow::List::devices);
    std::unique_ptr<AccountListsFlow> orders = make(AccountListsFlow::List::orders);

    std::unique_ptr<AccountListsFlow> make(AccountListsFlow::List list) {
        return std::make_unique<AccountListsFlow>(list, env(), hooks,
                                                  [this]() -> AccountListsPort* { return &port; });
    }
};

TEST_F(AccountListsFlowTest, LoadsRunOnlyForTheirListAndOrdersOnlyWhenSignedIn) {
    devices->firstFrameLoad();
    orders->firstFrameLoad();
    advance(0ms);
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"loadDevices", {}}, {"loadOrders", {}}}));
    port.calls.clear();
    port.authenticated = false;
    // Signed out, the first load of orders sends nothing, so the loadOrders expected below comes
    // from retry(), which does not make that check.
    orders->firstFrameLoad();
    devices->retry();
    orders->retry();
    advance(0ms);
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"loadDevices", {}}, {"loadOrders", {}}}));
}

TEST_F(AccountListsFlowTest, RemovalSendsTheWholeSerialAndReportsTheOutcome) {
    port.fillSampleDevices(3);
    // A copy, since the removal takes this entry out of the port's own list.
    const Json second = port.deviceList[1];
    corvalin::platform::launch(devices.get(), devices->removeDevice(second));
    advance(0ms);
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"removeDevice", {"SN100000001"}}}));
    EXPECT_EQ(port.deviceList.size(), 2u);
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"success", "Device removed successfully"}}));

    // From here the port refuses changes, so the list keeps its two devices and the first one can
    // be used in both rounds.
    port.changeAnswer = false;
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::string("The current device cannot be removed"),
         "The current device cannot be removed"},
        {std::nullopt, "Something went wrong"},
    };
    for (const auto& [error, shown] : cases) {
        hooks.messages.clear();
        port.failureError = error;
        corvalin::platform::launch(devices.get(), devices->removeDevice(port.deviceList[0]));
        advance(0ms);
        EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", shown}}));
    }
}

TEST_F(AccountListsFlowTest, DeviceWithoutSerialAndOrderWithoutIdSendNothing) {
    corvalin::platform::launch(devices.get(), devices->removeDevice(Json{{"name", "x"}}));
    corvalin::platform::launch(orders.get(), orders->cancelOrder(Json{{"status", "pending"}}));
    advance(0ms);
    EXPECT_TRUE(port.calls.empty());
    // Only the device reports its missing serial; the order without an id is dropped silently, so
    // a single message is expected.
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", "Device ID not found"}}));
}

TEST_F(AccountListsFlowTest, CancellationReportsTheOutcome) {
    // The id is a number here and a string in the second half; the flow accepts both and passes
    // text to the port, so 77 arrives as "77".
    port.orderList = Json::array({Json{{"id", 77}, {"status", "pending"}}});
    corvalin::platform::launch(orders.get(), orders->cancelOrder(port.orderList[0]));
    advance(0ms);
    EXPECT_EQ(port.calls, (std::vector<ScriptedCall>{{"cancelOrder", {"77"}}}));
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"success", "Order cancelled successfully"}}));

    port.changeAnswer = false;
    port.failureError = "Order already paid";
    corvalin::platform::launch(orders.get(), orders->cancelOrder(Json{{"id", "9"}}));
    advance(0ms);
    EXPECT_EQ(hooks.messages.back(), (Message{"error", "Order already paid"}));
}

} // namespace
