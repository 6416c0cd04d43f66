// Hostile input the stand-in must survive: deep nesting, made-up tokens, repeated payments,
// control faults that would write headers, and where it tells the client its CA lives.
#include "service_driver.h"
#include "standin_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace standin_tests;

namespace {

std::string nested(int depth, char open, char close) {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
}

TEST(StandinHardening, DeeplyNestedBodiesAreRefusedAndTheServiceGoesOn) {
    ServiceDriver driver;
    const std::string token = driver.signUp("deep@example.test");
    for (const std::string& body :
         {"{\"sections\":" + nested(20000, '[', ']') + "}",
          "{\"a\":" + std::string(40000, '[') + "}", // unbalanced as well as deep
          "{\"subject\":" + nested(5000, '{', '}').insert(5000, "\"x\":1") + "}"}) {
        for (const char* path : {"/bootstrap", "/ticket"}) {
            auto call = driver.clientCall("POST", path);
            call.headers["authorization"] = "Bearer " + token;
            call.body = body;
            const Answer answer = driver.raw(call);
            EXPECT_EQ(answer.status, 400) << path;
        }
    }
    // Brackets inside texts are not nesting.
    const Answer ticket = driver.call(
        "POST", "/ticket",
        Json{{"subject", std::string(100, '[')}, {"content", "\"{\\" + nested(40, '{', '}')}},
        token);
    EXPECT_EQ(ticket.code(), 0) << ticket.body.dump();
    EXPECT_FALSE(corvalin::outside::jsonNestsDeeperThan(R"({"a":[[{"b":"]]]]{{{{"}]]})", 4));
    EXPECT_TRUE(corvalin::outside::jsonNestsDeeperThan(R"({"a":[[{"b":[]}]]})", 4));
}

TEST(StandinHardening, MadeUpTokensShareTheAddressAllowance) {
    auto options = ServiceDriver::defaultOptions();
    options.ratePerSecond = 0.001; // no refill within the test
    options.rateBurst = 3;
    ServiceDriver driver(options);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(driver.call("GET", "/member", nullptr, "made-up-" + std::to_string(i)).status,
                  401);
    EXPECT_EQ(driver.call("GET", "/member", nullptr, "made-up-again").status, 429);
    EXPECT_EQ(driver.call("GET", "/public/server").status, 429);
}

TEST(StandinHardening, AValidTokenHasItsOwnAllowance) {
    auto options = ServiceDriver::defaultOptions();
    options.ratePerSecond = 0.001;
    options.rateBurst = 4;
    ServiceDriver driver(options);
    const std::string token = driver.signUp("own@example.test"); // two requests
    EXPECT_EQ(driver.call("GET", "/public/server").status, 200);
    EXPECT_EQ(driver.call("GET", "/public/server").status, 200);
    EXPECT_EQ(driver.call("GET", "/public/server").status, 429);
    EXPECT_EQ(driver.call("GET", "/member", nullptr, token).status, 200);
}

TEST(StandinHardening, SignUpsAndCodeChecksHaveATighterAllowance) {
    auto options = ServiceDriver::defaultOptions();
    options.guardedRatePerSecond = 0.001;
    options.guardedBurst = 3;
    ServiceDriver driver(options);
    const Json guest{{"name", "pc"}, {"serial", "s"}, {"system", "linux"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(driver.call("POST", "/auth/register", guest).code(), 0);
    EXPECT_EQ(driver.call("POST", "/auth/register", guest).status, 429);
    EXPECT_EQ(driver.call("POST", "/auth/reset", Json{{"email", "a@b.test"}}).status, 429);
    // Other routes are untouched.
    EXPECT_EQ(driver.call("GET", "/public/server").status, 200);
    auto other = driver.clientCall("POST", "/auth/register");
    other.remote = "127.0.0.9";
    other.body = guest.dump();
    EXPECT_EQ(driver.raw(other).code(), 0);
}

TEST(StandinHardening, AnOrderIsPaidOnce) {
    ServiceDriver driver;
    const std::string token = driver.signUp("payer@example.test");
    for (const char* method : {"card", "alipay"}) {
        const std::string orderId =
            driver.call("POST", "/order", Json{{"product_id", "2"}}, token).data()["id"];
        const Json pay{{"id", orderId}, {"method", method}, {"token", "tok_test"}};
        EXPECT_EQ(driver.call("POST", "/payment", pay, token).code(), 0) << method;
        for (int i = 0; i < 3; ++i) {
            const Answer again = driver.call("POST", "/payment", pay, token);
            EXPECT_EQ(again.status, 409) << method;
        }
    }
    EXPECT_EQ(driver.call("POST", "/wallet", Json::object(), token).code(), 0);
}

TEST(StandinHardening, AFaultContentTypeIsOneLine) {
    for (const char* type : {"text/html\r\nSet-Cookie: a=b", "text/html\nX: y", "a\tb", ""}) {
        EXPECT_THROW(standin::Fault::fromJson(Json{{"path", "/x"}, {"content_type", type}}),
                     standin::ServiceFailure)
            << type;
    }
    EXPECT_EQ(standin::Fault::fromJson(
                  Json{{"path", "/x"}, {"content_type", "text/plain; charset=utf-8"}})
                  .contentType,
              "text/plain; charset=utf-8");
}

TEST(StandinHardening, TheCaPathIsWrittenAbsolute) {
    const std::string made = standin::absolutePath("out/../settings.json.ca.pem");
    EXPECT_TRUE(std::filesystem::path(made).is_absolute()) << made;
    EXPECT_EQ(made, (std::filesystem::current_path() / "settings.json.ca.pem").string());
    EXPECT_EQ(standin::absolutePath("/etc/ca.pem"), "/etc/ca.pem");
    EXPECT_EQ(standin::absolutePath(""), "");
}

} // namespace

namespace {

TEST(StandinTimes, AreUtcWithAZ) {
    using namespace std::chrono;
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798151392, "2026-12-24T22:29:52Z"},
        {-1, "1969-12-31T23:59:59Z"},
    };
    for (const auto& [epoch, text] : cases)
        EXPECT_EQ(standin::serviceTime(system_clock::time_point(seconds(epoch))), text);
}

// Routes run on many connection threads at once: state changes are never lost, and fixed
// answers are built once yet still give way to a fault.
TEST(StandinConcurrency, ParallelClientsKeepTheStateWhole) {
    ServiceDriver driver;
    constexpr int kClients = 6;
    constexpr int kOrders = 5;
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i)
        tokens.push_back(driver.signUp("par" + std::to_string(i) + "@example.test"));
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            for (int n = 0; n < kOrders; ++n) {
                if (driver.call("POST", "/order", Json{{"product_id", "1"}}, tokens[i]).code() != 0)
                    ++failures;
                if (driver.call("GET", "/member", nullptr, tokens[i]).code() != 0)
                    ++failures;
                if (driver.call("POST", "/public/product").code() != 0)
                    ++failures;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures, 0);
    for (const std::string& token : tokens)
        EXPECT_EQ(driver.call("GET", "/order", nullptr, token).data()["orders"].size(),
                  std::size_t{kOrders});

    driver.service().control().addFault(
        standin::Fault::fromJson(Json{{"path", "/public/product"}, {"status", 503}, {"times", 1}}));
    EXPECT_EQ(driver.call("POST", "/public/product").status, 503);
    EXPECT_EQ(driver.call("POST", "/public/product").data()["products"].size(), 4u);
}

} // namespace
