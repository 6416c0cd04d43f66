// Notices, tickets, reviews and the bootstrap batch on the stand-in.
#include "service_driver.h"

#include <gtest/gtest.h>

using namespace standin_tests;

namespace {

class StandinCommunity : public ::testing::Test {
protected:
    ServiceDriver driver;
    std::string token = driver.signUp("gil@example.test");
};

TEST_F(StandinCommunity, NoticeReadMarksArePerUser) {
    const Json list = driver.call("GET", "/notices", nullptr, token).data();
    ASSERT_EQ(list["notices"].size(), 2u);
    EXPECT_EQ(list["unread_count"], 2);
    const std::string id = list["notices"][0]["id"];
    EXPECT_EQ(driver.call("POST", "/notices/" + id + "/read", Json::object(), token).code(), 0);
    EXPECT_EQ(driver.call("GET", "/notices/unread-count", nullptr, token).data()["unread_count"],
              1);
    EXPECT_EQ(driver.call("POST", "/notices/no%2Fsuch/read", Json::object(), token).code(), 404);
    const std::string other = driver.signUp("hal@example.test");
    EXPECT_EQ(driver.call("GET", "/notices/unread-count", nullptr, other).data()["unread_count"],
              2);
    EXPECT_EQ(driver.call("POST", "/notices/read-all", Json::object(), token).data()["marked"], 1);
    EXPECT_EQ(driver.call("GET", "/notices/unread-count", nullptr, token).data()["unread_count"],
              0);
}

TEST_F(StandinCommunity, OnlyAdministratorsPublish) {
    const Json notice{{"title", "Maintenance"}, {"content", "Tonight at 2am."}};
    EXPECT_EQ(driver.call("POST", "/admin/notices", notice, token).code(), 403);
    ASSERT_TRUE(driver.service().setRole("gil@example.test", "admin"));
    EXPECT_EQ(driver.call("POST", "/user", Json::object(), token).data()["role"], "admin");
    const Answer published = driver.call("POST", "/admin/notices", notice, token);
    ASSERT_EQ(published.code(), 0);
    EXPECT_EQ(driver.call("GET", "/notices", nullptr, token).data()["notices"][0]["title"],
              "Maintenance");
    EXPECT_EQ(
        driver.call("POST", "/admin/notices", Json{{"title", " "}, {"content", "x"}}, token).code(),
        400);
}

TEST_F(StandinCommunity, TicketReplyGetsAnAnswer) {
    const Answer created =
        driver.call("POST", "/ticket", Json{{"subject", "Slow"}, {"content", "HK is slow"}}, token);
    ASSERT_EQ(created.code(), 0);
    const std::string path = "/ticket/" + std::to_string(created.data()["id"].get<int>());
    const Answer replied = driver.call("PUT", path, Json{{"response", "Still slow"}}, token);
    ASSERT_EQ(replied.code(), 0);
    const Json& responses = replied.data()["responses"];
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0]["from"], "user");
    EXPECT_EQ(responses[0]["txt"], "Still slow");
    EXPECT_NE(responses[1]["from"], "user");
    const std::string other = driver.signUp("ida@example.test");
    EXPECT_EQ(driver.call("PUT", path, Json{{"response", "mine?"}}, other).code(), 404);
    EXPECT_EQ(driver.call("GET", "/ticket", nullptr, token).data()["tickets"].size(), 1u);
}

TEST_F(StandinCommunity, ReviewStarsAreChecked) {
    EXPECT_EQ(driver.call("GET", "/review", nullptr, token).data(), Json::object());
    EXPECT_EQ(driver.call("POST", "/review", Json{{"stars", 6}}, token).code(), 400);
    EXPECT_EQ(driver.call("POST", "/review", Json{{"stars", "5"}}, token).code(), 400);
    EXPECT_EQ(driver.call("POST", "/review", Json{{"stars", 5}}, token).code(), 0);
    EXPECT_EQ(driver.call("GET", "/review", nullptr, token).data()["stars"], 5);
}

TEST_F(StandinCommunity, BootstrapAnswersEachSectionAsItsOwnRequest) {
    const Json body{
        {"sections",
         {"ed25519_pub", "user", "member", "bonus", "notices_unread", "product", "server"}},
        {"product", Json::object()}};
    const Json withToken = driver.call("POST", "/bootstrap", body, token).data()["sections"];
    ASSERT_EQ(withToken.size(), 7u);
    for (const auto& [name, section] : withToken.items()) {
        EXPECT_EQ(section["status"], 200) << name;
        EXPECT_EQ(section["body"]["code"], 0) << name;
    }
    const Json anonymous = driver.call("POST", "/bootstrap", body).data()["sections"];
    EXPECT_EQ(anonymous["user"]["status"], 401);
    EXPECT_EQ(anonymous["server"]["status"], 200);
    EXPECT_EQ(driver.call("POST", "/bootstrap", Json{{"sections", "user"}}).code(), 400);
}

} // namespace
