// The stand-in refuses bad input cleanly and never crashes; faults and rate limits from control.
#include "service_driver.h"

#include <gtest/gtest.h>

#include <random>

using namespace standin_tests;

namespace {

struct BadInput {
    std::string name;
    std::string method;
    std::string path;
    std::string body;
    int status;
};

class StandinBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(StandinBadInput, IsRefusedWithAnEnvelope) {
    ServiceDriver driver;
    const std::string token = driver.signUp("bad@example.test");
    auto call = driver.clientCall(GetParam().method, GetParam().path);
    call.body = GetParam().body;
    call.headers["authorization"] = "Bearer " + token;
    const Answer answer = driver.raw(call);
    EXPECT_EQ(answer.status, GetParam().status) << answer.body.dump();
    EXPECT_EQ(answer.code(), GetParam().status);
    EXPECT_FALSE(answer.message().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandinBadInput,
    ::testing::Values(
        BadInput{"MalformedJson", "POST", "/ticket", "{\"subject\":", 400},
        BadInput{"BodyNotObject", "POST", "/ticket", "[1,2]", 400},
        BadInput{"WrongKind", "POST", "/ticket", R"({"subject":1,"content":"c"})", 400},
        BadInput{"MissingMember", "POST", "/ticket", R"({"subject":"s"})", 400},
        BadInput{"IntegerOutOfRange", "POST", "/review", R"({"stars":18446744073709551615})", 400},
        BadInput{"Oversized", "POST", "/ticket", std::string(70000, 'x'), 413},
        BadInput{"UnknownRoute", "GET", "/nothing/here", "", 404},
        BadInput{"OutsideTheApi", "GET", "/etc/passwd", "", 404},
        BadInput{"WrongMethod", "PATCH", "/member", "{}", 405},
        BadInput{"BrokenEscape", "DELETE", "/order/%zz", "", 400},
        BadInput{"UnknownOrder", "PUT", "/confirm/order/a%2Fb%3Fc%20d", "", 404}),
    [](const auto& info) { return info.param.name; });

TEST(StandinControl, FaultsApplyToTheirRouteAndRunOut) {
    ServiceDriver driver;
    auto& control = driver.service().control();
    control.addFault(standin::Fault::fromJson(
        Json{{"path", "/public/server"}, {"action", "fail"}, {"status", 503}, {"times", 1}}));
    EXPECT_EQ(driver.call("GET", "/public/server").status, 503);
    EXPECT_EQ(driver.call("GET", "/public/server").status, 200);

    control.addFault(standin::Fault::fromJson(
        Json{{"method", "GET"}, {"path", "/public/legal"}, {"action", "odd_body"}}));
    auto call = driver.clientCall("GET", "/public/legal");
    const standin::Reply odd = driver.service().handle(call);
    EXPECT_EQ(odd.contentType, "text/html");
    EXPECT_TRUE(Json::parse(odd.body, nullptr, false).is_discarded());

    control.addFault(
        standin::Fault::fromJson(Json{{"path", "/order/{id}"}, {"action", "rate_limit"}}));
    EXPECT_EQ(driver.call("DELETE", "/order/x").code(), 429);

    control.addFault(standin::Fault::fromJson(
        Json{{"path", "/public/rule"}, {"action", "slow"}, {"delay_ms", 1500}}));
    const standin::Reply slow = driver.service().handle(driver.clientCall("GET", "/public/rule"));
    EXPECT_EQ(slow.delay, std::chrono::milliseconds(1500));
    EXPECT_EQ(Json::parse(slow.body)["code"], 0);

    control.clearFaults();
    EXPECT_EQ(driver.call("GET", "/public/legal").code(), 0);
    EXPECT_THROW(standin::Fault::fromJson(Json{{"path", "x"}}), standin::ServiceFailure);
    EXPECT_THROW(standin::Fault::fromJson(Json{{"path", "/x"}, {"action", "explode"}}),
                 standin::ServiceFailure);
}

TEST(StandinControl, RequestLogHidesTheToken) {
    ServiceDriver driver;
    const std::string token = driver.signUp("log@example.test");
    driver.call("GET", "/member", nullptr, token);
    const Json log = driver.service().control().requestsSince(0);
    const Json& last = log["requests"].back();
    EXPECT_EQ(last["method"], "GET");
    EXPECT_EQ(last["path"], "/v1/member");
    EXPECT_EQ(last["headers"]["authorization"], "Bearer <hidden>");
    EXPECT_EQ(log.dump().find(token), std::string::npos);
    EXPECT_EQ(driver.service().control().requestsSince(last["seq"])["requests"].size(), 0u);
}

// Request lines and headers are raw bytes; one that is not UTF-8 must not break the log.
TEST(StandinControl, RequestLogServesBytesThatAreNotUtf8) {
    ServiceDriver driver;
    auto call = driver.clientCall("GET", "/public/server\xff");
    call.headers["user-agent"] = "agent\xfe";
    EXPECT_EQ(driver.raw(call).status, 404);
    const standin::Reply reply = standin::success(driver.service().control().requestsSince(0));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(Json::parse(reply.body, nullptr, false).is_object());
}

TEST(StandinControl, ClientsBeyondTheRateGet429) {
    auto options = ServiceDriver::defaultOptions();
    options.ratePerSecond = 0.001; // no refill within the test, however slow it runs
    options.rateBurst = 3;
    ServiceDriver driver(options);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(driver.call("GET", "/public/server").code(), 0);
    const Answer limited = driver.call("GET", "/public/server");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.code(), 429);
}

// Random requests over every route with random bodies, headers and tokens: each answer is an
// envelope with a known status, and the service keeps serving.
TEST(StandinRobustness, RandomRequestsNeverBreakTheService) {
    ServiceDriver driver;
    const std::string token = driver.signUp("fuzz@example.test");
    std::mt19937 random(20261217);
    const std::vector<std::string> methods{"GET", "POST", "PUT", "DELETE", "PATCH"};
    const std::vector<std::string> paths{"/member",
                                         "/user",
                                         "/public/bonus",
                                         "/public/legal",
                                         "/public/rule",
                                         "/bonus",
                                         "/auth/login",
                                         "/auth/register",
                                         "/auth/reset",
                                         "/auth/delete",
                                         "/affiliate",
                                         "/notices",
                                         "/notices/unread-count",
                                         "/notices/1/read",
                                         "/notices/read-all",
                                         "/admin/notices",
                                         "/order",
                                         "/confirm/order/ord_1",
                                         "/order/ord_1",
                                         "/device",
                                         "/device/1",
                                         "/public/product",
                                         "/public/server",
                                         "/commission",
                                         "/review",
                                         "/ticket",
                                         "/ticket/1",
                                         "/wallet",
                                         "/subscribe",
                                         "/subscribe/status/pi_1",
                                         "/subscribe/confirm",
                                         "/payment",
                                         "/confirm/payment/1",
                                         "/promo",
                                         "/bootstrap",
                                         "/ed25519.pub",
                                         "/%",
                                         "/../../x",
                                         "//",
                                         ""};
    const std::vector<std::string> keys{"email",  "username", "password", "code",     "name",
                                        "serial", "id",       "method",   "token",    "product_id",
                                        "amount", "stars",    "subject",  "content",  "response",
                                        "title",  "depth",    "sections", "plan_name"};
    const auto randomValue = [&]() -> Json {
        switch (random() % 8) {
        case 0:
            return nullptr;
        case 1:
            return static_cast<std::int64_t>(random()) - 1000000;
        case 2:
            return 1.5e300;
        case 3:
            return random() % 2 == 0;
        case 4:
            return Json::array({1, "x", nullptr});
        case 5:
            return Json{{"nested", Json::object()}};
        case 6:
            return std::string(random() % 40, static_cast<char>('a' + random() % 26));
        default:
            return "1";
        }
    };
    std::set<int> statuses;
    for (int i = 0; i < 1500; ++i) {
        auto call =
            driver.clientCall(methods[random() % methods.size()], paths[random() % paths.size()]);
        switch (random() % 4) {
        case 0:
            call.body = std::string(random() % 30, static_cast<char>(random() % 256));
            break;
        case 1: {
            Json body = Json::object();
            for (std::size_t k = random() % 5; k > 0; --k)
                body[keys[random() % keys.size()]] = randomValue();
            call.body = body.dump();
            break;
        }
        default:
            break;
        }
        if (random() % 3 != 0)
            call.headers["authorization"] = random() % 4 == 0 ? "Bearer junk" : "Bearer " + token;
        if (random() % 10 == 0)
            call.headers.erase("x-room-id");
        const standin::Reply reply = driver.service().handle(call);
        const Json body = Json::parse(reply.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << call.method << " " << call.target << ": " << reply.body;
        ASSERT_TRUE(body.contains("code") && body.contains("message") && body.contains("data"));
        statuses.insert(reply.status);
    }
    for (const int status : statuses) {
        EXPECT_TRUE(status == 200 || (status >= 400 && status < 500)) << status;
    }
    // Random calls may have removed the session's device; a new account still gets served.
    EXPECT_EQ(driver.call("GET", "/member", nullptr, driver.signUp("after@example.test")).code(),
              0);
}

} // namespace
