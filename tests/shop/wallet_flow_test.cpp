// The wallet's service steps over a scripted supply in virtual time: the joint reload, the
// checks before the withdrawal sheet opens, and the withdrawal request with its outcomes.
#include "shop/scripted_wallet_supply.h"
#include "shop/wallet_flow.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvalin;
using namespace corvalin::shop;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

// Fixture for the wallet's service steps. Each test starts signed in, with a token and rules
// already held, and then changes just the supply fields whose effect it checks. Time is manual, so
// a timeout can pass only when a test advances the timers.
class WalletFlow : public ::testing::Test {
protected:
    void SetUp() override {
        supply.signedIn = true;
        supply.token = "token";
        // Amounts are whole cents, so 50000 is a minimum of A$500.00.
        supply.rules = Json{{"min_withdraw_config", 50000}};
    }
    WithdrawalStartOutcome prepare(std::int64_t available) {
        return *runTask(prepareWithdrawal(&supply, available, &place, timers));
    }
    WithdrawalSendOutcome send() { return *runTask(sendWithdrawal(&supply, request, timers)); }

    platform::ManualTimers timers;
    ScriptedWalletSupply supply;
    // Stands for the page that asked for the withdrawal. Its destruction during a load is what
    // turns the outcome into abandoned.
    QObject place;
    api::WithdrawalRequest request{"Jo", "1 2", "", "", "", "AUD"};
};

TEST_F(WalletFlow, ReloadsWalletAndRulesOnlyWithASession) {
    ASSERT_TRUE(runVoidTask(loadWalletAndRules(&supply, timers)));
    EXPECT_EQ(supply.callCount("loadWallet"), 1);
    EXPECT_EQ(supply.callCount("loadReferralRules"), 1);
    // Neither a missing session nor a null supply is an error: both tasks end normally and the
    // load count stays at 1.
    supply.signedIn = false;
    ASSERT_TRUE(runVoidTask(loadWalletAndRules(&supply, timers)));
    ASSERT_TRUE(runVoidTask(loadWalletAndRules(nullptr, timers)));
    EXPECT_EQ(supply.callCount("loadWallet"), 1);
}

TEST_F(WalletFlow, SheetOpensFromTheMinimumOn) {
    // One cent either side of the limit: 49999 is refused and 50000 passes, so the minimum itself
    // is allowed.
    const auto below = prepare(49999);
    EXPECT_EQ(below.step, WithdrawalStart::belowMinimum);
    EXPECT_EQ(below.minimum, 50000);
    const auto at = prepare(50000);
    EXPECT_EQ(at.step, WithdrawalStart::open);
    EXPECT_EQ(at.rules, supply.rules);
    EXPECT_EQ(supply.callCount("loadReferralRules"), 0) << "rules were held";
}

TEST_F(WalletFlow, LoadsMissingRulesOnce) {
    // An empty object counts as rules not held. The first attempt loads once, still finds nothing
    // and stops. The second receives rules that name only a fee, so the minimum falls back to its
    // default.
    supply.rules = Json::object();
    EXPECT_EQ(prepare(90000).step, WithdrawalStart::rulesUnavailable);
    EXPECT_EQ(supply.callCount("loadReferralRules"), 1);
    supply.rulesAfterLoad = Json{{"withdrawal_fee_config", 200}};
    const auto loaded = prepare(50000);
    EXPECT_EQ(loaded.step, WithdrawalStart::open) << "the default minimum is 50000";
    EXPECT_EQ(loaded.minimum, 50000);
}

TEST_F(WalletFlow, StopsWithoutASessionOrAPlace) {
    supply.signedIn = false;
    EXPECT_EQ(prepare(90000).step, WithdrawalStart::notSignedIn);
    EXPECT_EQ(runTask(prepareWithdrawal(nullptr, 90000, &place, timers))->step,
              WithdrawalStart::notSignedIn);
    supply.signedIn = true;
    // Without held rules the flow has to load them, which gives the hook below its moment to
    // destroy the place.
    supply.rules = Json::object();
    auto gone = std::make_unique<QObject>();
    supply.onCall = [&gone](const std::string& call) {
        if (call == "loadReferralRules")
            gone.reset();
    };
    // The raw pointer is taken while the object lives and does not turn null when it dies, so the
    // flow must notice the destruction itself.
    EXPECT_EQ(runTask(prepareWithdrawal(&supply, 90000, gone.get(), timers))->step,
              WithdrawalStart::abandoned);
}

TEST_F(WalletFlow, SendsTheRequestWithTheToken) {
    EXPECT_EQ(send().step, WithdrawalSend::accepted);
    ASSERT_EQ(supply.withdrawals.size(), 1u);
    EXPECT_EQ(supply.withdrawals[0].toJson(), request.toJson());

    supply.answer = {400, "Unsupported currency"};
    const auto refused = send();
    EXPECT_EQ(refused.step, WithdrawalSend::refused);
    EXPECT_EQ(refused.message, "Unsupported currency");
    // An empty service message becomes no message, which leaves the wording to the sheet.
    supply.answer = {500, ""};
    EXPECT_EQ(send().message, std::nullopt) << "the sheet says something went wrong";

    supply.token.reset();
    EXPECT_EQ(send().step, WithdrawalSend::notSignedIn);
    EXPECT_EQ(runTask(sendWithdrawal(nullptr, request, timers))->step,
              WithdrawalSend::serviceUnavailable);
    // The accepted, the 400 and the 500 request reached the supply; the attempt without a token
    // added none.
    EXPECT_EQ(supply.withdrawals.size(), 3u);
}

TEST_F(WalletFlow, AFailedCallGivesItsUserText) {
    supply.onCall = [](const std::string& call) {
        if (call == "withdraw")
            throw std::runtime_error("Exception: insufficient balance");
    };
    const auto failed = send();
    EXPECT_EQ(failed.step, WithdrawalSend::failed);
    EXPECT_EQ(failed.message, "Insufficient balance to complete this transaction.");
}

TEST_F(WalletFlow, ATimedOutWithdrawalIsNotSentAgain) {
    // The supply records the request but keeps its answer back, so only the timeout can end the
    // task: still pending at 29 s, failed at 30 s.
    supply.holdWithdrawal = true;
    auto outcome = testing_support::startTask(sendWithdrawal(&supply, request, timers));
    timers.advance(29s);
    testing_support::drainEvents();
    EXPECT_FALSE(outcome->done);
    timers.advance(1s);
    ASSERT_TRUE(testing_support::waitFor([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value->step, WithdrawalSend::failed);
    EXPECT_EQ(outcome->value->message, "Request timed out. Please try again.");
    // The late answer must neither revive the finished task nor cause a second request, which
    // could pay out twice.
    supply.releaseWithdrawal();
    testing_support::drainEvents();
    EXPECT_EQ(supply.withdrawals.size(), 1u);
}

} // namespace
