// The stand-in's card provider (token endpoint on its own host) and the pace of payments.
#include "service_driver.h"

#include "card_provider.h"
#include "payment_pace.h"

#include <gtest/gtest.h>

using namespace standin;
using namespace standin_tests;

namespace {

Call tokenCall(const std::string& body, const std::string& host = "cards.corvalin.test:443") {
    Call call;
    call.method = "POST";
    call.target = "/v1/tokens";
    call.headers["host"] = host;
    call.headers["authorization"] = "Bearer pk_test_standin";
    call.headers["content-type"] = "application/x-www-form-urlencoded";
    call.body = body;
    return call;
}

std::string form(const std::string& number, const std::string& cvc = "123") {
    return "card%5Bnumber%5D=" + number +
           "&card%5Bexp_month%5D=12&card%5Bexp_year%5D=2030&card%5Bcvc%5D=" + cvc;
}

TEST(StandinCardProvider, IssuesTokensAndAnswersTheProvidersErrorShape) {
    CardProvider provider;
    EXPECT_FALSE(provider.handle(tokenCall(form("4242424242424242"), "127.0.0.1:8443")));

    const auto issued = provider.handle(tokenCall(form("4242424242424242")));
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->status, 200);
    const Json token = Json::parse(issued->body);
    EXPECT_EQ(token["id"].get<std::string>().rfind("tok_", 0), 0u);
    EXPECT_EQ(token["card"]["last4"], "4242");
    EXPECT_EQ(issued->body.find("4242424242424242"), std::string::npos);
    EXPECT_EQ(provider.issuedCount(), 1);

    struct Case {
        Call call;
        int status;
        const char* message;
    };
    Call noKey = tokenCall(form("4242424242424242"));
    noKey.headers.erase("authorization");
    Call json = tokenCall(R"({"card":"4242"})");
    json.headers["content-type"] = "application/json";
    const Case cases[] = {
        {tokenCall(form("4000000000000002")), 402, "Your card was declined."},
        {tokenCall(form("4242424242424241")), 402, "Your card number is incorrect."},
        {tokenCall(form("4242424242424242", "12")), 402, "Your card's security code is invalid."},
        {tokenCall("card%5Bnumber%5D=4242424242424242"), 400,
         "Missing required param: card[exp_month]."},
        {noKey, 401, "Invalid API Key provided."},
        {json, 400, "Invalid request body."},
    };
    for (const Case& test : cases) {
        const auto answer = provider.handle(test.call);
        ASSERT_TRUE(answer) << test.message;
        EXPECT_EQ(answer->status, test.status) << test.message;
        EXPECT_EQ(Json::parse(answer->body)["error"]["message"], test.message);
    }
    const auto broken = provider.handle(tokenCall(form("4000000000000119")));
    ASSERT_TRUE(broken);
    EXPECT_TRUE(Json::parse(broken->body, nullptr, false).is_discarded());
    EXPECT_EQ(provider.issuedCount(), 1);
}

class StandinPaymentPace : public ::testing::Test {
protected:
    void TearDown() override { paymentPace().reset(); }
    ServiceDriver driver;
    std::string token = driver.signUp("pace@example.test");

    std::string pay(const std::string& method) {
        const std::string orderId =
            driver.call("POST", "/order", Json{{"product_id", "2"}}, token).data()["id"];
        const Answer payment =
            driver.call("POST", "/payment", Json{{"id", orderId}, {"method", method}}, token);
        EXPECT_EQ(payment.code(), 0) << payment.body.dump();
        lastRedirect = payment.data()["redirect_url"];
        return "/confirm/payment/" + std::to_string(payment.data()["id"].get<int>());
    }
    std::string lastRedirect;
};

TEST_F(StandinPaymentPace, PaymentsSettleAfterTheSetNumberOfChecks) {
    paymentPace().set({3, "succeeded"});
    const std::string path = pay("alipay");
    EXPECT_EQ(lastRedirect.rfind("https://pay.standin.test/alipay/", 0), 0u);
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "processing");
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "processing");
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "succeeded");
    EXPECT_EQ(driver.call("PUT", path, nullptr, token).data()["status"], "succeeded");

    paymentPace().set({1, "failed"});
    const std::string declined = pay("wechat_pay");
    // WeChat Pay answers a text for its app to scan, not a web page.
    EXPECT_EQ(lastRedirect.rfind("weixin://wxpay/bizpayurl?pr=", 0), 0u);
    EXPECT_EQ(driver.call("PUT", declined, nullptr, token).data()["status"], "failed");
}

} // namespace
