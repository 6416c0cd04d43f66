// The shared session check: which answers keep, renew or clear the session.
#include "session_fixture.h"

namespace backend_test {
namespace {

// Starts most tests from one known state: token "tok-1", user "7" and device "d-1" in the
// preferences and taken over by the session. Any difference a test then sees comes from the answer
// it scripts for POST /user or from the fields it sets itself.
class SessionCheck : public SessionFixture {
protected:
    // The values must be stored before start(), because start() runs initStorage(), which reads
    // them; the other way round nothing would be restored. The fixture owns the session, so the
    // reference ends with the next start().
    ApiSession& restored() {
        storeSession();
        ApiSession& s = start();
        EXPECT_TRUE(s.sessionRestored);
        return s;
    }
    ResultMap check(ApiSession& s) { return run(s.checkSession(true)); }
};

TEST_F(SessionCheck, AValidProfileRenewsTheSessionAndIsSaved) {
    ApiSession& s = restored();
    // Replaces the fixture's default answer. The device is "d-2" while the stored one is "d-1", so
    // the checks below can tell an id taken from the answer from one that was merely kept.
    routes["POST /user"] = [](const HttpRequest&) {
        return answer(envelope(profileJson("7", "d-2")));
    };
    std::vector<UserMap> published;
    QObject context;
    auto listening = s.userChanges.view().listen(
        &context, {[&](const UserMap& user) { published.push_back(user); }, {}});
    const ResultMap result = check(s);
    settle();
    EXPECT_EQ(result["message"], "Authentication valid");
    EXPECT_EQ(result["data"]["authenticated"], true);
    EXPECT_EQ(s.currentDeviceId, "d-2");
    // Both are shared pointers, so this compares identity and not content: the confirmed profile
    // has to be a new map beside the restored one.
    EXPECT_NE(s.currentUser, s.restoredUser);
    EXPECT_EQ(preferences->getString(keys::kCurrentDeviceId), "d-2");
    // The size is asserted before the element is read, and one check may publish the user only
    // once.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], s.currentUser);
    const auto& sent = service.exchanges.at(0).request;
    EXPECT_EQ(routeKey(sent), "POST /user");
}

// Answers that say nothing about the credentials keep a restored session.
struct KeptCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::function<FakeReply()> reply;
};

class SessionCheckKeeps : public SessionCheck, public ::testing::WithParamInterface<KeptCase> {};

// The result carries code 0 although the request failed, since the restored user is the answer.
// Token and user have to survive both in memory and in the preferences, or the next start would
// find no session.
TEST_P(SessionCheckKeeps, TheRestoredSessionAndAnswersFromIt) {
    ApiSession& s = restored();
    routes["POST /user"] = [](const HttpRequest&) { return GetParam().reply(); };
    const ResultMap result = check(s);
    EXPECT_EQ(result["code"], 0);
    EXPECT_EQ(result["message"], "Using cached authentication");
    EXPECT_EQ(result["data"]["cached"], true);
    EXPECT_EQ(result["data"]["authenticated"], true);
    EXPECT_EQ(s.token, "tok-1");
    EXPECT_TRUE(s.sessionRestored);
    EXPECT_EQ(s.currentUser, s.restoredUser);
    EXPECT_TRUE(preferences->getString(keys::kAuthToken));
    EXPECT_TRUE(preferences->getString(keys::kCurrentUser));
}

// The cases cover an error envelope, a body that is not JSON, a connection that is refused, one
// that never answers, and a rate limit. None of them is a 401, which is the answer that costs the
// user in the test below.
INSTANTIATE_TEST_SUITE_P(
    Failures, SessionCheckKeeps,
    ::testing::Values(KeptCase{"serverErrorEnvelope",
                               [] { return answer(envelope(nullptr, 500, "Internal"), 500); }},
                      KeptCase{"htmlGatewayError",
                               [] { return json("<html>bad gateway</html>", 502, "text/html"); }},
                      KeptCase{"refused", [] { return refused(); }},
                      KeptCase{"timeOut", [] { return hang(); }},
                      KeptCase{"rateLimited",
                               [] { return answer(envelope(nullptr, 429, "Slow down"), 429); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The user goes from memory and from the preferences together, so a later start cannot restore it.
// The token stays in both places.
TEST_F(SessionCheck, A401ForTheRestoredUserDropsTheUserButKeepsTheToken) {
    ApiSession& s = restored();
    routes["POST /user"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 401, "Invalid or expired token"), 401);
    };
    const ResultMap result = check(s);
    EXPECT_EQ(result["message"], "Not authenticated");
    EXPECT_EQ(result["data"]["authenticated"], false);
    EXPECT_FALSE(s.currentUser);
    EXPECT_FALSE(s.restoredUser);
    EXPECT_FALSE(s.sessionRestored);
    EXPECT_EQ(s.token, "tok-1");
    EXPECT_FALSE(preferences->getString(keys::kCurrentUser));
    EXPECT_TRUE(preferences->getString(keys::kAuthToken));
}

TEST_F(SessionCheck, WithoutATokenTheStoredUserIsAnsweredAndNothingSent) {
    // Only the user is stored. restored() cannot be used here, as it expects a session with a
    // token.
    preferences->setString(keys::kCurrentUser, profileJson().dump());
    ApiSession& s = start();
    const ResultMap result = check(s);
    EXPECT_EQ(result["message"], "User data cached but not authenticated");
    EXPECT_EQ(result["data"]["authenticated"], false);
    EXPECT_EQ(result["data"]["user"]["id"], "7");
    EXPECT_TRUE(service.exchanges.empty());

    preferences->setString(keys::kCurrentUser, "{broken");
    // Without this the user already in memory could answer, and the broken text would not be read.
    // A text that does not parse is removed from the preferences as well.
    s.currentUser.reset();
    EXPECT_EQ(check(s)["message"], "Not authenticated");
    EXPECT_FALSE(preferences->getString(keys::kCurrentUser));
}

// The request leaves at 0 s, token and user are replaced while it is out, and the answer for user
// "8" arrives at 2 s. It belongs to the earlier token, so it must not overwrite user "9".
TEST_F(SessionCheck, ASignInWhileTheProfileIsOutChangesNothing) {
    ApiSession& s = restored();
    routes["POST /user"] = [](const HttpRequest&) {
        FakeReply reply = answer(envelope(profileJson("8")));
        reply.delay = 2s;
        return reply;
    };
    auto result = std::make_shared<std::optional<ResultMap>>();
    startTask(s.checkSession(true), result);
    // Lets the request go out before the token changes; otherwise the whole check might run with
    // the new token and there would be no change to notice.
    settle();
    s.token = "signed-in-meanwhile";
    auto user = std::make_shared<Json>(Json{{"id", "9"}});
    s.currentUser = user;
    timers.advance(3s);
    settle();
    // The outer pointer is always set; this asks whether the task has filled the optional inside
    // it.
    ASSERT_TRUE(*result);
    EXPECT_EQ((**result)["message"], "Session changed during auth check");
    EXPECT_EQ(s.currentUser, user);
    EXPECT_EQ(s.token, "signed-in-meanwhile");
}

// The second call comes while the first still waits for its answer, and it joins that exchange
// even though its argument differs.
TEST_F(SessionCheck, ConcurrentCallersShareOneExchange) {
    ApiSession& s = restored();
    routes["POST /user"] = [](const HttpRequest&) {
        FakeReply reply = answer(envelope(profileJson()));
        reply.delay = 1s;
        return reply;
    };
    auto first = std::make_shared<std::optional<ResultMap>>();
    auto second = std::make_shared<std::optional<ResultMap>>();
    startTask(s.checkSession(true), first);
    startTask(s.checkSession(false), second);
    timers.advance(2s);
    settle();
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(count("POST /user"), 1);
    // Once it ended, the next caller starts a new one.
    check(s);
    EXPECT_EQ(count("POST /user"), 2);
}

TEST_F(SessionCheck, AnAuthFlowInProgressAnswersAtOnce) {
    ApiSession& s = restored();
    // Set after the restore, so "authenticated" is answered from the restored session and no
    // request is needed.
    s.authInProgress = 1;
    const ResultMap result = check(s);
    EXPECT_EQ(result["message"], "Auth flow in progress");
    EXPECT_EQ(result["data"]["authenticated"], true);
    EXPECT_TRUE(service.exchanges.empty());
}

// The client's own failures (no endpoint yet, a URL it refuses, whose text holds "Invalid")
// say nothing about the token.
TEST_F(SessionCheck, LocalFailuresOfTheClientKeepTheSession) {
    // Each pass stores and starts a session anew, so the second does not depend on what the first
    // left. The base URL is changed on the source that the client already holds.
    for (const std::optional<std::string> base :
         {std::optional<std::string>(), std::optional<std::string>("https://bad host/v1")}) {
        ApiSession& s = restored();
        endpoints->setBaseUrl(base);
        const ResultMap result = check(s);
        EXPECT_EQ(result["message"], "Using cached authentication") << base.value_or("none");
        EXPECT_EQ(s.token, "tok-1");
        EXPECT_TRUE(preferences->getString(keys::kAuthToken));
    }
    // Stands after the loop and so covers both passes: the client failed before anything reached
    // the service.
    EXPECT_TRUE(service.exchanges.empty());
}

} // namespace
} // namespace backend_test
