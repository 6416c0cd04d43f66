// The sign-in, reset and registration flows without a window: virtual time, a tap table of
// their own, a scripted provider and recorded page calls.

#include "account/login_flow.h"
#include "account/register_flow.h"
#include "fake_account_port.h"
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
using testing_support::FakeAccountPort;
using Message = RecordingHooks::Message;

namespace {

const AppLocalizations& en() {
    static const std::unique_ptr<AppLocalizations> table = AppLocalizations::forTable("en");
    return *table;
}
std::string s(std::string_view v) {
    return std::string(v);
}

struct FlowFixture : ::testing::Test {
    corvalin::platform::ManualTimers timers;
    corvalin::shell::TapDebouncer taps{timers};
    FakeAccountPort port;
    bool hasPort = true;
    RecordingHooks hooks;

    AccountEnvironment env() {
        return AccountEnvironment{timers, taps, "help@corvalin.test", [] { return &en(); }};
    }
    std::function<AccountPort*()> portLookup() {
        return [this]() -> AccountPort* { return hasPort ? &port : nullptr; };
    }
    // Lets queued resumptions run, then moves virtual time on and lets them run again.
    void advance(std::chrono::milliseconds by) {
        testing_support::drainEvents();
        timers.advance(by);
        testing_support::drainEvents();
    }
    // Flows still pausing on virtual time run to their end rather than stay suspended.
    void TearDown() override { advance(2s); }
};

struct LoginFlowTest : FlowFixture {
    std::unique_ptr<LoginFlow> flow = std::make_unique<LoginFlow>(env(), hooks, portLookup());
};

TEST_F(LoginFlowTest, SignInTrimsTheIdentifierKeepsThePasswordAndEntersAfterThePause) {
    flow->identifier = "  user@example.com ";
    flow->password = " secret ";
    flow->tapSignIn();
    advance(0ms);
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(port.calls[0].arguments[0], "user@example.com");
    EXPECT_EQ(port.calls[0].arguments[1], " secret ");
    EXPECT_EQ(port.lastConnectingText, en().connectingToServerPleaseWait());
    EXPECT_EQ(port.lastFailureTexts.githubBlocked,
              en().networkRestrictedContentDeliveryServices("help@corvalin.test"));
    EXPECT_EQ(port.lastFailureTexts.unknown,
              en().connectionFailedDueUnknownError("help@corvalin.test"));
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"success", s(en().welcomeBack())}}));
    advance(499ms);
    EXPECT_TRUE(hooks.locations.empty());
    advance(1ms);
    EXPECT_EQ(hooks.locations, std::vector<std::string>{"/dashboard"});
}

TEST_F(LoginFlowTest, PageClosedDuringThePauseNavigatesNowhere) {
    flow->identifier = "abcd1234";
    flow->password = "x";
    flow->tapSignIn();
    advance(100ms);
    flow.reset();
    advance(1s);
    EXPECT_TRUE(hooks.locations.empty());
}

TEST_F(LoginFlowTest, RefusalShowsTheProviderErrorOrTheDefault) {
    flow->identifier = "abcd1234";
    flow->password = "x";
    port.answer = false;
    port.errorOnFailure = "Wrong password";
    flow->tapSignIn();
    advance(0ms);
    port.errorOnFailure.reset();
    advance(600ms); // outside the tap window
    flow->tapSignIn();
    advance(0ms);
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", "Wrong password"},
                                                    {"error", s(en().loginFailed())}}));
    EXPECT_TRUE(hooks.locations.empty());
    EXPECT_EQ(flow->identifier, "abcd1234");
}

TEST_F(LoginFlowTest, InvalidFieldsOrNoProviderMakeNoCall) {
    flow->identifier = "abc";
    flow->tapSignIn();
    advance(0ms);
    EXPECT_EQ(flow->identifierError(), s(en().enterValidEmailAddressUsername()));
    EXPECT_EQ(flow->passwordError(), s(en().enterYourPassword()));
    hasPort = false;
    flow->identifier = "abcd1234";
    flow->password = "p";
    advance(600ms);
    flow->tapSignIn();
    advance(0ms);
    EXPECT_FALSE(flow->identifierError());
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", s(en().serviceUnavailable())}}));
}

TEST_F(LoginFlowTest, TwoTapsInsideTheWindowMakeOneCallOutsideItTwo) {
    flow->identifier = "abcd1234";
    flow->password = "p";
    port.answer = false;
    flow->tapSignIn();
    advance(0ms);
    advance(499ms);
    flow->tapSignIn();
    advance(0ms);
    EXPECT_EQ(port.count("login"), 1u);
    advance(1ms);
    flow->tapSignIn();
    advance(0ms);
    EXPECT_EQ(port.count("login"), 2u);
}

TEST_F(LoginFlowTest, TapsWhileBusyAreIgnored) {
    flow->identifier = "abcd1234";
    flow->password = "p";
    port.hold = true;
    flow->tapSignIn();
    advance(1s);
    EXPECT_TRUE(flow->busy());
    flow->tapSignIn();
    advance(0ms);
    EXPECT_EQ(port.count("login"), 1u);
    port.release();
    advance(0ms);
    EXPECT_FALSE(flow->busy());
}

TEST_F(LoginFlowTest, OpeningTheResetFormTakesTheIdentifierUnlessItIsAUserName) {
    struct Case {
        const char* identifier;
        const char* resetEmail;
        bool explains;
    };
    const Case cases[] = {{"abcde12345", "", true},
                          {" user@example.com ", "user@example.com", false},
                          {"ab", "ab", false}};
    for (const auto& c : cases) {
        LoginFlow local(env(), hooks, portLookup());
        hooks.messages.clear();
        local.identifier = c.identifier;
        local.openResetForm();
        EXPECT_TRUE(local.resetFormShown());
        EXPECT_EQ(local.resetStep(), 0);
        EXPECT_EQ(local.resetEmail, c.resetEmail);
        EXPECT_EQ(hooks.messages.size(), c.explains ? 1u : 0u) << c.identifier;
    }
}

TEST_F(LoginFlowTest, ResetRequestChecksInOrderThenMovesToTheCodeStep) {
    flow->identifier = "user@example.com";
    flow->openResetForm();
    flow->newPassword = "abc";
    flow->confirmation = "xyz";
    flow->tapResetStep();
    advance(600ms);
    flow->confirmation = "abc";
    flow->tapResetStep();
    advance(600ms);
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", s(en().passwordsDoNotMatch())},
                                                    {"error", s(en().passwordMinLength())}}));
    EXPECT_TRUE(port.calls.empty());

    hooks.messages.clear();
    flow->newPassword = flow->confirmation = "newpass12";
    port.codeAnswer = {false, "Too many requests"};
    flow->tapResetStep();
    advance(600ms);
    port.codeAnswer = {false, std::nullopt};
    flow->tapResetStep();
    advance(600ms);
    port.codeAnswer = {true, std::nullopt};
    flow->tapResetStep();
    advance(0ms);
    EXPECT_EQ(hooks.messages, (std::vector<Message>{{"error", "Too many requests"},
                                                    {"error", s(en().somethingWentWrong())},
                                                    {"success", s(en().weveSent6DigitCode())}}));
    EXPECT_EQ(port.calls.back().arguments,
              (std::vector<std::optional<std::string>>{"user@example.com", "newpass12"}));
    EXPECT_EQ(flow->resetStep(), 1);
    EXPECT_EQ(flow->resetEmail, "user@example.com");
}

TEST_F(LoginFlowTest, ResetWithTheCodeGoesToTheDashboardAtOnce) {
    flow->identifier = "user@example.com";
    flow->openResetForm();
    flow->newPassword = flow->confirmation = "newpass12";
    flow->tapResetStep();
    advance(600ms);
    hooks.cells = "12345";
    flow->tapResetStep();
    advance(600ms);
    EXPECT_EQ(hooks.messages.back(), (Message{"error", s(en().enterVerificationCode())}));
    port.answer = false;
    port.errorOnFailure = "Invalid code";
    hooks.cells = "123456";
    corvalin::platform::launch(flow.get(), flow->resetPassword()); // the sixth cell, no window
    advance(0ms);
    EXPECT_EQ(hooks.messages.back(), (Message{"error", "Invalid code"}));
    EXPECT_EQ(flow->resetStep(), 1);
    port.answer = true;
    corvalin::platform::launch(flow.get(), flow->resetPassword());
    advance(0ms);
    EXPECT_EQ(port.calls.back().arguments,
              (std::vector<std::optional<std::string>>{"user@example.com", "newpass12", "123456"}));
    EXPECT_EQ(hooks.messages.back(), (Message{"success", s(en().passwordResetSuccessfully())}));
    EXPECT_EQ(hooks.locations, std::vector<std::string>{"/dashboard"});
}

TEST_F(LoginFlowTest, BackStepsThroughTheResetFormAndClearsItOnClosing) {
    flow->identifier = "user@example.com";
    flow->openResetForm();
    flow->newPassword = flow->confirmation = "newpass12";
    flow->tapResetStep();
    advance(0ms);
    ASSERT_EQ(flow->resetStep(), 1);
    flow->back();
    EXPECT_EQ(flow->resetStep(), 0);
    EXPECT_EQ(flow->newPassword, "newpass12");
    flow->back();
    EXPECT_TRUE(flow->resetFormShown()); // until the transition has played back
    hooks.finishBackward();
    EXPECT_FALSE(flow->resetFormShown());
    EXPECT_TRUE(flow->resetEmail.empty());
    EXPECT_TRUE(flow->newPassword.empty());
    EXPECT_EQ(hooks.clears, 1);
    EXPECT_EQ(flow->identifier, "user@example.com");
    flow->back();
    EXPECT_EQ(hooks.locations, std::vector<std::string>{"/profile"});
    flow->openResetForm();
    EXPECT_EQ(flow->resetEmail, "user@example.com");
    EXPECT_EQ(flow->resetStep(), 0);
}

struct RegisterFlowTest : FlowFixture {
    std::unique_ptr<RegisterFlow> make(bool fromPurchase = false) {
        return std::make_unique<RegisterFlow>(env(), hooks, portLookup(), fromPurchase);
    }
    void fillUsernameMode(RegisterFlow& flow) {
        flow.typeUsername("abcd1234");
        flow.password = flow.confirmation = "password1";
    }
    void fillEmailMode(RegisterFlow& flow) {
        flow.selectMode(SignupMode::email);
        flow.email = "new@example.com";
        flow.password = flow.confirmation = "password1";
    }
};

TEST_F(RegisterFlowTest, OpensInUserNameModeWithBothConsentsTicked) {
    auto flow = make();
    EXPECT_EQ(flow->mode(), SignupMode::username);
    EXPECT_TRUE(flow->ageConfirmed);
    EXPECT_TRUE(flow->termsAccepted);
    EXPECT_FALSE(flow->codeStepShown());
}

TEST_F(RegisterFlowTest, UntickedConsentsAreReportedOneAtATime) {
    auto flow = make();
    fillUsernameMode(*flow);
    flow->setAgeConfirmed(false);
    flow->setTermsAccepted(false);
    flow->tapSubmit();
    advance(600ms);
    flow->setAgeConfirmed(true);
    flow->tapSubmit();
    advance(600ms);
    EXPECT_EQ(hooks.messages,
              (std::vector<Message>{{"error", s(en().confirmLeast13YearsOld())},
                                    {"error", s(en().acceptTermsUsePrivacyPolicy())}}));
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(RegisterFlowTest, UserNameRefusalsPickTheirText) {
    struct Case {
        std::optional<std::string> error;
        std::string shown;
    };
    const Case cases[] = {{"Username ALREADY TAKEN", s(en().usernameAlreadyTakenChooseAnother())},
                          {"Server busy", "Server busy"},
                          {std::string(), s(en().registrationFailed())},
                          {std::nullopt, s(en().registrationFailed())}};
    auto flow = make();
    fillUsernameMode(*flow);
    flow->invite = " ";
    port.answer = false;
    for (const auto& c : cases) {
        port.errorOnFailure = c.error;
        flow->tapSubmit();
        advance(600ms);
        EXPECT_EQ(hooks.messages.back(), (Message{"error", c.shown}));
    }
    EXPECT_EQ(port.calls[0].arguments,
              (std::vector<std::optional<std::string>>{std::nullopt, "password1", "abcd1234",
                                                       std::nullopt, std::nullopt}));
}

TEST_F(RegisterFlowTest, SuccessReturnsToThePurchaseOrGoesToTheDashboard) {
    hooks.poppable = true;
    auto purchase = make(true);
    fillUsernameMode(*purchase);
    purchase->tapSubmit();
    advance(0ms);
    EXPECT_EQ(hooks.messages.back(), (Message{"success", s(en().registrationSuccessful())}));
    advance(499ms);
    EXPECT_TRUE(hooks.pops.empty());
    advance(1ms);
    EXPECT_EQ(hooks.pops, std::vector<std::optional<bool>>{true});

    hooks.poppable = false; // nothing below: the dashboard instead
    auto alone = make(true);
    fillUsernameMode(*alone);
    advance(600ms);
    alone->tapSubmit();
    advance(600ms);
    EXPECT_EQ(hooks.locations, std::vector<std::string>{"/dashboard"});
}

TEST_F(RegisterFlowTest, BackAndSignInLinkGiveTheirResults) {
    hooks.poppable = true;
    make(true)->back();
    make(false)->back();
    make(true)->openSignIn();
    EXPECT_EQ(hooks.pops, (std::vector<std::optional<bool>>{false, std::nullopt}));
    EXPECT_EQ(hooks.locations, std::vector<std::string>{"/profile"});
}

TEST_F(RegisterFlowTest, EmailModeRequestsACodeAndShowsTheCodeStep) {
    auto flow = make();
    fillEmailMode(*flow);
    flow->invite = " ref-1 ";
    flow->tapSubmit();
    advance(0ms);
    EXPECT_TRUE(flow->codeStepShown());
    EXPECT_TRUE(flow->countdown().linkOffered());
    EXPECT_EQ(hooks.forwards, 1);
    EXPECT_EQ(hooks.focuses, 0);
    advance(300ms);
    EXPECT_EQ(hooks.focuses, 1);

    hooks.cells = "12345";
    flow->tapVerify();
    EXPECT_EQ(flow->codeError(), s(en().enterVerificationCode()));
    EXPECT_EQ(port.count("register"), 0u);
    flow->codeEdited();
    EXPECT_TRUE(flow->codeError().empty());

    hooks.cells = "123456";
    port.answer = false;
    port.errorOnFailure = "Invalid verification code supplied";
    flow->verifyCode(); // the sixth cell
    advance(0ms);
    EXPECT_EQ(flow->codeError(), s(en().invalidVerificationCode()));
    EXPECT_EQ(hooks.messages.back(), (Message{"error", s(en().invalidVerificationCode())}));
    EXPECT_EQ(hooks.cells, "123456");
    EXPECT_EQ(port.calls.back().arguments,
              (std::vector<std::optional<std::string>>{"new@example.com", "password1", std::nullopt,
                                                       "123456", "ref-1"}));
    port.errorOnFailure = "Mail server down";
    flow->verifyCode();
    advance(0ms);
    EXPECT_EQ(hooks.messages.back(), (Message{"error", "Mail server down"}));
}

TEST_F(RegisterFlowTest, ResendCountsDownAndSurvivesGoingBack) {
    auto flow = make();
    fillEmailMode(*flow);
    flow->tapSubmit();
    advance(0ms);
    corvalin::platform::launch(flow.get(), flow->resendCode());
    corvalin::platform::launch(flow.get(), flow->resendCode()); // inside the 1 s window
    advance(0ms);
    EXPECT_EQ(port.count("sendRegistrationCode"), 2u); // the first step's request and one resend
    EXPECT_EQ(hooks.messages.back(), (Message{"info", s(en().verificationCodeSent())}));
    EXPECT_EQ(flow->countdown().seconds(), 60);
    advance(1s);
    EXPECT_EQ(flow->countdown().seconds(), 59);

    hooks.cells = "123";
    flow->back();
    hooks.finishBackward();
    EXPECT_FALSE(flow->codeStepShown());
    EXPECT_TRUE(hooks.cells.empty());
    EXPECT_EQ(flow->email, "new@example.com");
    advance(58s);
    EXPECT_EQ(flow->countdown().seconds(), 1);
    EXPECT_FALSE(flow->countdown().linkOffered());
    advance(1s);
    EXPECT_TRUE(flow->countdown().linkOffered());
    advance(1s);
    EXPECT_FALSE(flow->countdown().running());

    flow->tapSubmit(); // continue again asks for a new code
    advance(0ms);
    EXPECT_EQ(port.count("sendRegistrationCode"), 3u);
    EXPECT_TRUE(flow->codeStepShown());
}

TEST_F(RegisterFlowTest, RefusedCodeRequestKeepsTheFirstStep) {
    auto flow = make();
    fillEmailMode(*flow);
    port.answer = false;
    port.errorOnFailure = "Email already registered";
    flow->tapSubmit();
    advance(0ms);
    EXPECT_FALSE(flow->codeStepShown());
    EXPECT_EQ(hooks.messages.back(), (Message{"error", "Email already registered"}));
}

TEST_F(RegisterFlowTest, ContinueIsNotBlockedByTheBusyFlagButVerifyIs) {
    auto flow = make();
    fillEmailMode(*flow);
    port.loading = true;
    EXPECT_FALSE(flow->submitBusy());
    EXPECT_TRUE(flow->verifyBusy());
    flow->selectMode(SignupMode::username);
    EXPECT_TRUE(flow->submitBusy());
}

TEST_F(RegisterFlowTest, InviteBonusNoteFollowsTheBonusList) {
    auto flow = make();
    EXPECT_EQ(flow->inviteBonusDays(), std::nullopt);
    port.bonusList = Json::parse(R"([{"name":"refer_bonus","days":7.9}])");
    EXPECT_EQ(flow->inviteBonusDays(), 7);
}

} // namespace
