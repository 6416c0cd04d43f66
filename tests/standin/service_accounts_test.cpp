// Accounts on the stand-in: client headers, sessions, registration paths, devices and the state
// file.
#include "hostile_json.h"
#include "service_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace standin_tests;

namespace {

struct HeaderCase {
    std::string name;
    std::string header;
    std::string value; // empty: the header is removed
    int status;
};

class ClientHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ClientHeaders, WrongOrMissingOnesAreRefused) {
    ServiceDriver driver;
    auto call = driver.clientCall("GET", "/public/server");
    if (GetParam().value.empty()) {
        call.headers.erase(GetParam().header);
    } else {
        call.headers[GetParam().header] = GetParam().value;
    }
    const Answer answer = driver.raw(call);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_EQ(answer.code(), GetParam().status == 200 ? 0 : GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientHeaders,
                         ::testing::Values(HeaderCase{"RoomMissing", "x-room-id", "", 403},
                                           HeaderCase{"RoomWrong", "x-room-id", "AAAA", 403},
                                           HeaderCase{"PlatformMissing", "x-platform", "", 403},
                                           HeaderCase{"PlatformWrong", "x-platform", "beos", 403},
                                           HeaderCase{"RouteModeAny", "x-route-mode", "", 200}),
                         [](const auto& info) { return info.param.name; });

TEST(StandinAccounts, KeyRouteNeedsNoHeaders) {
    ServiceDriver driver;
    standin::Call bare;
    bare.method = "GET";
    bare.target = "/v1/ed25519.pub";
    const Answer answer = driver.raw(bare);
    EXPECT_EQ(answer.code(), 0);
    EXPECT_EQ(answer.data().at("key"), "cHVibGljLWtleQ==");
    EXPECT_TRUE(answer.data().contains("id"));
}

TEST(StandinAccounts, SessionRoutesWantAKnownToken) {
    ServiceDriver driver;
    EXPECT_EQ(driver.call("GET", "/member").status, 401);
    const Answer unknown = driver.call("GET", "/member", nullptr, "not-a-token");
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.code(), 401);
    const std::string token = driver.signUp("ann@example.test");
    EXPECT_EQ(driver.call("GET", "/member", nullptr, token).code(), 0);
}

TEST(StandinAccounts, EmailRegistrationNeedsTheMailedCode) {
    ServiceDriver driver;
    const Json body{{"email", "bob@example.test"}, {"password", "secret-1"}, {"serial", "s"}};
    const Answer asked = driver.call("POST", "/auth/register", body);
    EXPECT_EQ(asked.code(), 401);
    EXPECT_NE(asked.message().find("Verification required"), std::string::npos);
    Json wrong = body;
    wrong["code"] = "000000";
    if (driver.service().control().lastCode("bob@example.test")->at("code") == "000000")
        wrong["code"] = "111111";
    EXPECT_EQ(driver.call("POST", "/auth/register", wrong).code(), 400);
    Json right = body;
    right["code"] = driver.service().control().lastCode("bob@example.test")->at("code");
    const Answer made = driver.call("POST", "/auth/register", right);
    ASSERT_EQ(made.code(), 0) << made.body.dump();
    EXPECT_EQ(driver.call("POST", "/auth/register", right).code(), 409); // already registered
    const Answer profile = driver.call("POST", "/user", Json::object(), made.data()["token"]);
    EXPECT_EQ(profile.data()["email"], "bob@example.test");
    EXPECT_EQ(profile.data()["device"]["serial"], "s");
    EXPECT_TRUE(profile.data()["device"]["user_id"].is_string());
}

TEST(StandinAccounts, UserNameAndGuestAccountsNeedNoCode) {
    ServiceDriver driver;
    const Answer named =
        driver.call("POST", "/auth/register",
                    Json{{"username", "carol"}, {"password", "secret-1"}, {"serial", "s"}});
    ASSERT_EQ(named.code(), 0);
    EXPECT_EQ(driver
                  .call("POST", "/auth/login",
                        Json{{"username", "carol"}, {"password", "secret-1"}, {"serial", "s"}})
                  .code(),
              0);
    EXPECT_EQ(
        driver.call("POST", "/auth/login", Json{{"username", "carol"}, {"password", "wrong-1"}})
            .code(),
        401);
    const Answer guest = driver.call("POST", "/auth/register",
                                     Json{{"name", "pc"}, {"serial", "g"}, {"system", "linux"}});
    ASSERT_EQ(guest.code(), 0);
    const Answer membership = driver.call("GET", "/member", nullptr, guest.data()["token"]);
    EXPECT_EQ(membership.data()["status"], "trial");
}

TEST(StandinAccounts, DeviceLimitAndRemovalEndTheSession) {
    ServiceDriver driver;
    const std::string first = driver.signUp("dan@example.test", "secret-1", "d1");
    ASSERT_FALSE(driver.signIn("dan@example.test", "secret-1", "d2").empty());
    ASSERT_FALSE(driver.signIn("dan@example.test", "secret-1", "d3").empty());
    EXPECT_TRUE(driver.signIn("dan@example.test", "secret-1", "d4").empty()); // limit of 3
    const Answer devices = driver.call("POST", "/device", Json::object(), first);
    EXPECT_EQ(devices.data()["devices"].size(), 3u);
    EXPECT_EQ(devices.data()["device_limit"], 3);
    // Sign-out removes the device by its serial; its token stops working.
    EXPECT_EQ(driver.call("DELETE", "/device/d1", nullptr, first).code(), 0);
    EXPECT_EQ(driver.call("GET", "/member", nullptr, first).code(), 401);
    EXPECT_FALSE(driver.signIn("dan@example.test", "secret-1", "d4").empty());
}

TEST(StandinAccounts, PasswordResetAndDeletionWithCodes) {
    ServiceDriver driver;
    driver.signUp("eve@example.test");
    const Json reset{
        {"email", "eve@example.test"}, {"password", "changed-1"}, {"serial", "serial-1"}};
    EXPECT_EQ(driver.call("POST", "/auth/reset", reset).code(), 401);
    // An unknown address gets the same answer, so the route reveals no accounts.
    EXPECT_EQ(driver
                  .call("POST", "/auth/reset",
                        Json{{"email", "nobody@example.test"}, {"password", "x-123456"}})
                  .code(),
              401);
    Json withCode = reset;
    withCode["code"] = driver.service().control().lastCode("eve@example.test")->at("code");
    const Answer done = driver.call("POST", "/auth/reset", withCode);
    ASSERT_EQ(done.code(), 0);
    EXPECT_FALSE(done.data()["token"].get<std::string>().empty());
    EXPECT_TRUE(driver.signIn("eve@example.test", "secret-1").empty());
    ASSERT_FALSE(driver.signIn("eve@example.test", "changed-1").empty());

    const Json remove{{"email", "eve@example.test"}, {"password", "changed-1"}};
    EXPECT_EQ(driver.call("POST", "/auth/delete", remove).code(), 401);
    Json removeWithCode = remove;
    removeWithCode["code"] = driver.service().control().lastCode("eve@example.test")->at("code");
    EXPECT_EQ(driver.call("POST", "/auth/delete", removeWithCode).code(), 0);
    EXPECT_TRUE(driver.signIn("eve@example.test", "changed-1").empty());
}

TEST(StandinAccounts, StateFileKeepsAccountsWithoutSecretsInTheClear) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("standin-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "state.json").string();
    auto options = ServiceDriver::defaultOptions();
    options.stateFile = file;
    std::string token;
    {
        ServiceDriver driver(options);
        token = driver.signUp("fay@example.test", "very-secret-password");
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str().find("very-secret-password"), std::string::npos);
    EXPECT_EQ(text.str().find(token), std::string::npos);
    ServiceDriver again(options);
    EXPECT_EQ(again.call("GET", "/member", nullptr, token).code(), 0);
    EXPECT_FALSE(again.signIn("fay@example.test", "very-secret-password").empty());
    std::filesystem::remove_all(folder);
}

// A state file nested deeper than any state the service writes is refused before it is parsed
// (the parse would exhaust the stack) and set aside like an unreadable one.
TEST(StandinAccounts, AHostileStateFileStartsEmpty) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("standin-deep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "state.json").string();
    const std::string hostile =
        R"({"version":1,"accounts":)" + testing_support::deeplyNestedJson() + "}";
    std::ofstream(file) << hostile;
    auto options = ServiceDriver::defaultOptions();
    options.stateFile = file;
    {
        ServiceDriver driver(options);
        EXPECT_FALSE(driver.signUp("gus@example.test", "a-long-password").empty());
    }
    // Kept aside rather than overwritten by the service's own next save.
    std::stringstream kept;
    kept << std::ifstream(file + ".unreadable").rdbuf();
    EXPECT_EQ(kept.str(), hostile);
    std::filesystem::remove_all(folder);
}

} // namespace
