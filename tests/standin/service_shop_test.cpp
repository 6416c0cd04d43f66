// Shop side of the stand-in: membership, configuration, orders, payments, subscriptions, wallet.
#include "service_driver.h"

#include <gtest/gtest.h>

#include <set>

using namespace standin_tests;

namespace {

class StandinShop : public ::testing::Test {
protected:
    ServiceDriver driver;
    std::string token = driver.signUp("shop@example.test");
};

TEST_F(StandinShop, ConfigurationIsARealisticTunnelDocument) {
    const Answer answer = driver.call("POST", "/member", Json::object(), token);
    ASSERT_EQ(answer.code(), 0);
    const Json config = decodeConfig(answer.data()["config"]);
    ASSERT_TRUE(config.is_object());
    const Json& outbounds = config["outbounds"];
    EXPECT_EQ(outbounds[0]["tag"], "Proxy");
    EXPECT_EQ(outbounds[0]["default"], "auto");
    std::set<std::string> types;
    for (const Json& outbound : outbounds) {
        types.insert(outbound["type"].get<std::string>());
        if (outbound.contains("server")) {
            EXPECT_EQ(outbound["server"], "127.0.0.1");
        }
    }
    for (const char* type :
         {"selector", "urltest", "vless", "trojan", "shadowsocks", "vmess", "direct"}) {
        EXPECT_TRUE(types.count(type)) << type;
    }
    EXPECT_EQ(config["route"]["rule_set"].size(), 2u);
    EXPECT_EQ(config["route"]["rule_set"][0]["type"], "remote");
    EXPECT_TRUE(config["experimental"]["cache_file"]["enabled"].get<bool>());
    // Usage grows as configurations are fetched.
    EXPECT_GT(driver.call("GET", "/member", nullptr, token).data()["usage"]["month_bytes"], 0);
}

TEST_F(StandinShop, OneTimeOrderThroughPaymentToConfirmation) {
    const Answer order =
        driver.call("POST", "/order", Json{{"product_id", "2"}, {"amount", 1}}, token);
    ASSERT_EQ(order.code(), 0) << order.body.dump();
    const std::string orderId = order.data()["id"];
    EXPECT_EQ(order.data()["status"], "pending");
    EXPECT_EQ(
        driver.call("POST", "/payment", Json{{"id", orderId}, {"method", "card"}}, token).code(),
        400); // no card token
    const Answer payment =
        driver.call("POST", "/payment",
                    Json{{"id", orderId}, {"method", "card"}, {"token", "tok_test"}}, token);
    ASSERT_EQ(payment.code(), 0) << payment.body.dump();
    EXPECT_EQ(payment.data()["status"], "processing");
    const std::string paymentPath =
        "/confirm/payment/" + std::to_string(payment.data()["id"].get<int>());
    // Before the payment settles, confirming the order changes nothing.
    EXPECT_EQ(driver.call("PUT", "/confirm/order/" + orderId, nullptr, token).data()["status"],
              "pending");
    EXPECT_EQ(driver.call("PUT", paymentPath, nullptr, token).data()["status"], "succeeded");
    const Answer confirmed = driver.call("PUT", "/confirm/order/" + orderId, nullptr, token);
    EXPECT_EQ(confirmed.data()["status"], "completed");
    const Json membership = driver.call("GET", "/member", nullptr, token).data();
    EXPECT_EQ(membership["status"], "active");
    EXPECT_TRUE(membership["paid"].get<bool>());
    EXPECT_EQ(driver.call("DELETE", "/order/" + orderId, nullptr, token).code(), 409);
    EXPECT_EQ(driver.call("GET", "/order", nullptr, token).data()["orders"].size(), 1u);
}

TEST_F(StandinShop, RedirectMethodsAdvanceOneStepPerConfirmation) {
    const std::string orderId =
        driver.call("POST", "/order", Json{{"product_id", "1"}}, token).data()["id"];
    const Answer payment =
        driver.call("POST", "/payment", Json{{"id", orderId}, {"method", "alipay"}}, token);
    EXPECT_EQ(payment.data()["status"], "pending");
    EXPECT_FALSE(payment.data()["redirect_url"].get<std::string>().empty());
    const std::string path = "/confirm/payment/" + std::to_string(payment.data()["id"].get<int>());
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "processing");
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "succeeded");
}

TEST_F(StandinShop, PromoCodesAndFullDiscounts) {
    EXPECT_EQ(driver.call("POST", "/promo", Json{{"code", "HALFOFF"}}, token).data()["discount"],
              50);
    EXPECT_EQ(driver.call("POST", "/promo", Json{{"code", "NOPE"}}, token).code(), 404);
    const std::string orderId =
        driver.call("POST", "/order", Json{{"product_id", "2"}}, token).data()["id"];
    const Answer free =
        driver.call("POST", "/payment",
                    Json{{"id", orderId}, {"method", "card"}, {"promo_code", "FREEMONTH"}}, token);
    EXPECT_EQ(free.data()["status"], "completed");
    EXPECT_EQ(free.data()["promo_discount"], 100);
}

TEST_F(StandinShop, SubscriptionsSucceedAfterConfirmation) {
    const Answer created = driver.call("POST", "/subscribe", Json{{"plan_name", "Monthly"}}, token);
    ASSERT_EQ(created.code(), 0);
    const Json& data = created.data();
    const Answer confirmed = driver.call("POST", "/subscribe/confirm",
                                         Json{{"subscription_id", data["subscription_id"]},
                                              {"payment_intent_id", data["payment_intent_id"]},
                                              {"method", "card"},
                                              {"token", "tok"}},
                                         token);
    EXPECT_EQ(confirmed.data()["status"], "processing");
    const std::string status = "/subscribe/status/" + data["payment_intent_id"].get<std::string>();
    EXPECT_EQ(driver.call("GET", status, nullptr, token).data()["status"], "succeeded");
}

TEST_F(StandinShop, BonusesAreClaimedOnce) {
    EXPECT_EQ(driver.call("POST", "/bonus", Json{{"name", "welcome_bonus"}}, token).code(), 0);
    EXPECT_EQ(driver.call("POST", "/bonus", Json{{"name", "welcome_bonus"}}, token).code(), 409);
    EXPECT_EQ(driver.call("POST", "/bonus", Json{{"name", "refer_bonus"}}, token).code(), 409);
    EXPECT_EQ(driver.call("POST", "/bonus", Json{{"name", "nothing"}}, token).code(), 404);
    const Json bonuses = driver.call("GET", "/bonus", nullptr, token).data();
    EXPECT_TRUE(bonuses[0]["claimed"].get<bool>());
}

TEST_F(StandinShop, ReferralsEarnCommissionIntoTheWallet) {
    const std::string code = driver.call("GET", "/affiliate", nullptr, token).data()["code"];
    Json body{
        {"username", "friend"}, {"password", "secret-1"}, {"serial", "f"}, {"referrer", code}};
    const std::string friendToken = driver.call("POST", "/auth/register", body).data()["token"];
    const std::string orderId =
        driver.call("POST", "/order", Json{{"product_id", "4"}}, friendToken).data()["id"];
    const Answer payment = driver.call(
        "POST", "/payment", Json{{"id", orderId}, {"method", "card"}, {"token", "t"}}, friendToken);
    driver.call("PUT", "/confirm/payment/" + std::to_string(payment.data()["id"].get<int>()),
                nullptr, friendToken);

    EXPECT_EQ(driver.call("GET", "/affiliate", nullptr, token).data()["total_count"], 1);
    EXPECT_EQ(
        driver.call("POST", "/affiliate", Json{{"depth", 2}}, token).data()["downline"][0].size(),
        1u);
    EXPECT_EQ(driver.call("POST", "/commission", Json::object(), token).data()["total"], 899);
    const Json wallet = driver.call("GET", "/wallet", nullptr, token).data();
    EXPECT_EQ(wallet["balance"], 899);
    EXPECT_EQ(wallet["clearing_balance"], 899);
    EXPECT_EQ(wallet["available_balance"], 0);
    const Json withdrawal{{"name", "A"}, {"account", "1"}, {"address", "x"},
                          {"city", "y"}, {"post", "2000"}, {"target_currency", "AUD"}};
    const Answer refused = driver.call("PUT", "/wallet", withdrawal, token);
    EXPECT_EQ(refused.code(), 400);
    EXPECT_NE(refused.message().find("insufficient balance"), std::string::npos);
    EXPECT_EQ(driver.call("POST", "/wallet", Json::object(), token).data()["transactions"].size(),
              1u);
}

} // namespace
