// The stand-in's wallet switch and what a withdrawal does to the wallet it set.
#include "service_driver.h"

#include <gtest/gtest.h>

using namespace standin_tests;

namespace {

class StandinWallet : public ::testing::Test {
protected:
    ServiceDriver driver;
    std::string token = driver.signUp("wallet@example.test");
    const Json withdrawal{{"name", "Jo"},       {"account", "062000 1234"},
                          {"address", "1 St"},  {"city", "Sydney"},
                          {"post", "NSW 2000"}, {"target_currency", "AUD"}};
};

TEST_F(StandinWallet, SwitchSetsTheWalletAndAWithdrawalTakesTheAvailablePart) {
    ASSERT_TRUE(driver.service().setWalletSwitch("wallet@example.test",
                                                 Json{{"balance", 80000}, {"held", 10000}}));
    Json wallet = driver.call("GET", "/wallet", nullptr, token).data();
    EXPECT_EQ(wallet["balance"], 80000);
    EXPECT_EQ(wallet["clearing_balance"], 10000);
    EXPECT_EQ(wallet["available_balance"], 70000);

    EXPECT_EQ(driver.call("PUT", "/wallet", withdrawal, token).code(), 0);
    wallet = driver.call("GET", "/wallet", nullptr, token).data();
    EXPECT_EQ(wallet["balance"], 10000);
    EXPECT_EQ(wallet["available_balance"], 0);
    const Json transactions =
        driver.call("POST", "/wallet", Json::object(), token).data()["transactions"];
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0]["type"], "debit");
    EXPECT_EQ(transactions[0]["reason"], "withdrawal");
    EXPECT_EQ(transactions[0]["amount"], -70000);
    EXPECT_EQ(driver.call("PUT", "/wallet", withdrawal, token).code(), 400) << "nothing left";
}

TEST_F(StandinWallet, SwitchRefusesOddValuesAndUnknownAccounts) {
    EXPECT_FALSE(driver.service().setWalletSwitch("nobody@example.test", Json{{"balance", 1}}));
    for (const Json& change : {Json{{"balance", -1}}, Json{{"balance", 1.5}}, Json{{"held", "5"}},
                               Json{{"balance", 100}, {"held", 101}}}) {
        EXPECT_THROW(driver.service().setWalletSwitch("wallet@example.test", change),
                     standin::ServiceFailure)
            << change.dump();
    }
    const Json wallet = driver.call("GET", "/wallet", nullptr, token).data();
    EXPECT_EQ(wallet["balance"], 0) << "a refused change leaves the wallet as it was";
}

TEST_F(StandinWallet, PayoutRatesAreTheShareThatArrives) {
    const Json rule = driver.call("GET", "/public/rule").data()["rule"];
    EXPECT_EQ(rule["rate_fee_config"]["AUD"], 1.0);
    EXPECT_LT(rule["rate_fee_config"]["HKD"].get<double>(), 1.0);
    EXPECT_GT(rule["rate_fee_config"]["HKD"].get<double>(), 0.9);
}

} // namespace
