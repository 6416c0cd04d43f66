// Sign-in, registration, the guest account, password reset, deletion and logout of the
// endpoint-service layer over the real session part, against a scripted service.
#include "account_fixture.h"

#include "platform/ascii_text.h"
#include "platform/async_broadcast.h"

#include <gtest/gtest.h>

namespace api_tests {
namespace {

using corvalin::api::resultCode;
using corvalin::api::resultData;
using corvalin::api::resultMessage;
using corvalin::api::UserMap;

// Drives sign-in, registration, reset, deletion and logout through the real session code while
// scripted replies, keyed by method and path, stand in for the service. A test puts stored state
// in place, starts the service, runs a call to its end and then compares the returned result with
// the token in memory, the token in the client and the stored preferences. These places can differ
// on purpose, since a token may be held without being stored. Replies can be swapped between
// calls, so one test can follow a refusal with a success.
class AccountService : public AccountFixture {};

TEST_F(AccountService, SignInSendsTheTrimmedIdentifierUnderItsKind) {
    startService();
    const std::pair<const char*, const char*> cases[] = {{"  ann@example.test \t", "email"},
                                                         {" ann_1 ", "username"}};
    for (const auto& [identifier, kind] : cases) {
        run(services().login(identifier, "secret-1"));
        const Json body = lastBody("POST /auth/login");
        const std::string other = std::string(kind) == "email" ? "username" : "email";
        EXPECT_EQ(body[kind], corvalin::platform::trimmed(identifier)) << identifier;
        EXPECT_FALSE(body.contains(other)) << identifier;
        EXPECT_EQ(body["serial"], "serial-1");
    }
}

TEST_F(AccountService, SignInStoresTheWholeSession) {
    startService();
    std::vector<UserMap> published;
    QObject context;
    // Listening starts after the service has started, so the list holds what the sign-in
    // publishes. The subscription is declared last and so ends before the context and the list its
    // callback writes to.
    auto subscription = api->userChanges.view().listen(
        &context, {[&](const UserMap& user) { published.push_back(user); }, {}});

    const ResultMap result = run(services().login("ann@example.test", "secret-1"));
    // Lets pending deliveries finish before the published users are counted.
    settle();

    EXPECT_EQ(resultCode(result), 0);
    EXPECT_EQ(resultMessage(result), "Login successful");
    EXPECT_EQ(resultData(result)["token"], "tok-new");
    EXPECT_EQ(resultData(result)["user"]["id"], "7");
    EXPECT_EQ(api->token, "tok-new");
    EXPECT_EQ(client.token(), "tok-new");
    EXPECT_EQ(api->currentDeviceId, "d-1");
    // The counter must return to zero on success and on failure alike; the failure cases below
    // check the same.
    EXPECT_EQ(api->authInProgress, 0);
    // Exactly one publication is expected, and it must equal the user the session ends up with.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.front(), api->currentUser);
    EXPECT_EQ(fileText().find("tok-new"), std::string::npos) << "the token is stored sealed";
    for (const char* key : {keys::kAuthToken, keys::kAuthTokenTimestamp, keys::kCurrentUser})
        EXPECT_TRUE(preferences->contains(key)) << key;
    EXPECT_EQ(preferences->getString(keys::kCurrentDeviceId), "d-1");
}

struct SignInFailure {
    const char* name;
    // A null function here or in profile leaves the fixture's own reply for that path in place.
    std::function<FakeReply(const HttpRequest&)> login;
    std::function<FakeReply(const HttpRequest&)> profile;
    int code;
    // Null skips the comparison, as in the case without a network, where just the code -1 is
    // fixed.
    const char* message;
    // Held and stored are separate outcomes. A refused profile leaves the token in memory but not
    // in the preferences, while a profile call that throws leaves it in both.
    bool tokenHeld;
    bool tokenStored;
};

class SignInFailures : public AccountFixture,
                       public ::testing::WithParamInterface<SignInFailure> {};

// None of these may tell the user they are signed in: a profile that gives no user is a
// failure even when its code is 0.
TEST_P(SignInFailures, ReportFailureAndKeepOnlyWhatTheTokenRuleKeeps) {
    const SignInFailure& c = GetParam();
    if (c.login)
        routes["POST /auth/login"] = c.login;
    if (c.profile)
        routes["POST /user"] = c.profile;
    startService();
    if (std::string(c.name) == "profileThrows") {
        // The hook throws for the profile path alone, so the login request gets through and the
        // failure strikes once a token has been obtained.
        client.addRequestHook([](const std::string&, const std::string& path, RequestParts parts) {
            if (path == "/user")
                throw std::runtime_error("hook failed");
            return parts;
        });
    }
    const ResultMap result = run(services().login("ann", "secret-1"));
    EXPECT_EQ(resultCode(result), c.code);
    if (c.message) {
        EXPECT_EQ(resultMessage(result), c.message);
    }
    EXPECT_FALSE(api->currentUser);
    EXPECT_EQ(api->token.has_value(), c.tokenHeld);
    EXPECT_EQ(preferences->contains(keys::kAuthToken), c.tokenStored);
    // The timestamp must share the token's fate, so a stored token is not left without its time or
    // the other way round.
    EXPECT_EQ(preferences->contains(keys::kAuthTokenTimestamp), c.tokenStored);
    EXPECT_FALSE(preferences->contains(keys::kCurrentUser));
    EXPECT_EQ(api->authInProgress, 0);
}

// A refused login passes on the service's code and text, with "Login failed" filling in for a
// blank text. A profile answer of code 0 without a user is turned into 500, whereas a 403 keeps
// its own code and message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInFailures,
    ::testing::Values(
        SignInFailure{"refused",
                      [](const HttpRequest&) {
                          return answer(envelope(nullptr, 401, "Invalid account or password"), 401);
                      },
                      nullptr, 401, "Invalid account or password", false, false},
        SignInFailure{"refusedWithoutText",
                      [](const HttpRequest&) { return answer(envelope(nullptr, 400, ""), 400); },
                      nullptr, 400, "Login failed", false, false},
        SignInFailure{"noNetwork", [](const HttpRequest&) { return refused(); }, nullptr, -1,
                      nullptr, false, false},
        SignInFailure{"profileRefused", nullptr,
                      [](const HttpRequest&) {
                          return answer(envelope(nullptr, 403, "Account blocked"), 403);
                      },
                      403, "Account blocked", true, false},
        SignInFailure{"profileWithoutUser", nullptr,
                      [](const HttpRequest&) { return answer(envelope(nullptr)); }, 500,
                      "Failed to retrieve user profile after login", true, false},
        SignInFailure{"profileThrows", nullptr, nullptr, 500,
                      "Failed to retrieve user profile after login", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountService, RegistrationWithoutACodeAsksForOne) {
    // The word is in capitals and inside a longer text, so the match must ignore case and
    // position. Without a code in the request this 401 becomes result 0, since the mail has been
    // sent; the same reply to a request that carries a code stays 401.
    routes["POST /auth/register"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 401, "VERIFICATION REQUIRED: a code was sent"), 401);
    };
    startService();
    const ResultMap asked = run(services().registerAccount("ann@example.test", "secret-1"));
    EXPECT_EQ(resultCode(asked), 0);
    EXPECT_EQ(resultMessage(asked), "Verification code sent");
    EXPECT_FALSE(api->token);

    const ResultMap withCode = run(services().registerAccount("ann@example.test", "secret-1",
                                                              std::nullopt, std::string("123456")));
    EXPECT_EQ(resultCode(withCode), 401) << "a code that is refused is a failure";
    EXPECT_EQ(lastBody("POST /auth/register")["code"], "123456");
}

TEST_F(AccountService, UsernameRegistrationDropsTheAddressAndSignsIn) {
    startService();
    // Both an address and a username are passed. The username wins and the address is not sent.
    const ResultMap made = run(services().registerAccount(
        "ann@example.test", "secret-1", std::string("ann_1"), std::nullopt, std::string("REF1")));
    EXPECT_EQ(resultMessage(made), "Registration successful");
    const Json body = lastBody("POST /auth/register");
    EXPECT_FALSE(body.contains("email"));
    EXPECT_EQ(body["username"], "ann_1");
    EXPECT_EQ(body["referrer"], "REF1");
    EXPECT_TRUE(api->isSignedIn());
}

TEST_F(AccountService, RegistrationWhoseProfileFailsDropsTheToken) {
    // The profile answer has code 0 but no user, the same reply that lets a plain sign-in keep its
    // token in memory. Registration is stricter and must clear the token from both the session and
    // the client.
    routes["POST /user"] = [](const HttpRequest&) { return answer(envelope(nullptr)); };
    startService();
    const ResultMap made = run(services().registerAccount("ann@example.test", "secret-1",
                                                          std::nullopt, std::string("123456")));
    EXPECT_NE(resultCode(made), 0);
    EXPECT_FALSE(api->token);
    EXPECT_FALSE(client.token());
}

TEST_F(AccountService, GuestStandsDownBeforeAnyRequestWhenATokenIsHeld) {
    // The session has to be stored before the service starts, so that the guest call finds a token
    // already there.
    storeSession();
    startService();
    const ResultMap result = run(services().registerGuest());
    EXPECT_EQ(result["guarded"], true);
    EXPECT_EQ(resultMessage(result), "Session already exists or is being established");
    // The guard must act before the network: a request sent first could create an account nobody
    // uses.
    EXPECT_EQ(count("POST /auth/register"), 0);
}

TEST_F(AccountService, SignInThatLandsDuringGuestRegistrationWins) {
    // The guest reply is held back for one second, which leaves room for a complete sign-in while
    // the registration is under way.
    routes["POST /auth/register"] = [](const HttpRequest&) {
        FakeReply reply = answer(envelope(Json{{"id", "9"}, {"token", "tok-guest"}}));
        reply.delay = 1s;
        return reply;
    };
    startService();
    // The shared pointer gives the background task a place for its result that both it and this
    // test can hold.
    auto guest = std::make_shared<std::optional<ResultMap>>();
    startTask(services().registerGuest(), guest);
    // Lets the guest call get past its first check and send its request. If the sign-in finished
    // earlier, the guest call would stand down at the start with the other message.
    settle();
    const ResultMap signedIn = run(services().login("ann", "secret-1"));
    ASSERT_EQ(resultCode(signedIn), 0);
    // Timers are stepped one by one until the delayed reply has been handled. The limit of 20
    // steps makes a guest call that never ends fail at the assertion below instead of looping
    // forever.
    for (int i = 0; i < 20 && !guest->has_value(); ++i) {
        timers.advanceToNextTimer();
        settle();
    }
    ASSERT_TRUE(guest->has_value());
    EXPECT_EQ((**guest)["guarded"], true);
    EXPECT_EQ(resultMessage(**guest), "Session established during guest registration");
    // The late "tok-guest" must be thrown away, in the session and in the client, because the
    // sign-in came first.
    EXPECT_EQ(api->token, "tok-new");
    EXPECT_EQ(client.token(), "tok-new");
}

TEST_F(AccountService, GuestAccountIsCreatedIntoAnEmptySession) {
    startService();
    const ResultMap result = run(services().registerGuest());
    EXPECT_EQ(resultMessage(result), "Guest account created");
    // The member is absent on success, not false, so callers can test for its presence.
    EXPECT_FALSE(result.contains("guarded"));
    EXPECT_TRUE(api->isSignedIn());
    EXPECT_TRUE(preferences->contains(keys::kAuthToken));
    const Json body = lastBody("POST /auth/register");
    EXPECT_FALSE(body.contains("email") || body.contains("password"));
    EXPECT_EQ(body["serial"], "serial-1");
}

TEST_F(AccountService, CodeRequestsCountAVerificationAnswerAsSent) {
    startService();
    // The columns are the service's code and text, then the wanted code and text. A 401 counts as
    // sent when its text mentions verification in any case; another 401 remains a failure. A plain
    // success keeps its own text, such as "Mailed", and a blank text is replaced by a default for
    // either outcome.
    const std::tuple<int, const char*, int, const char*> cases[] = {
        {401, "Verification required", 0, "Verification code sent to your email"},
        {401, "please complete VERIFICATION", 0, "Verification code sent to your email"},
        {0, "", 0, "Verification code sent"},
        {0, "Mailed", 0, "Mailed"},
        {401, "Invalid account or password", 401, "Invalid account or password"},
        {429, "", 429, "Failed to send verification code"},
    };
    for (const auto& [code, message, wantCode, wantMessage] : cases) {
        // The envelope uses 0 for success, but the HTTP status then has to be 200; other codes
        // serve as both.
        const int status = code == 0 ? 200 : code;
        // Captured by value because the stored reply outlives this pass of the loop.
        routes["POST /auth/reset"] = [=](const HttpRequest&) {
            return answer(envelope(nullptr, code, message), status);
        };
        // This copies the reply just set, so it must come after that assignment or deletion would
        // answer with the previous case.
        routes["POST /auth/delete"] = routes["POST /auth/reset"];
        for (const ResultMap& result :
             {run(services().sendPasswordResetCode(kDescriptor, "ann@example.test", "new-pass")),
              run(services().sendAccountDeletionCode(kDescriptor, "ann@example.test", "pw"))}) {
            EXPECT_EQ(resultCode(result), wantCode) << message;
            EXPECT_EQ(resultMessage(result), wantMessage) << message;
            // The scripted data is null throughout, yet an accepted request must still hand back
            // an object.
            EXPECT_EQ(resultData(result).is_object(), wantCode == 0) << message;
        }
    }
    // Asking for a code must not send a code member, which is what sets this request apart from
    // the real reset.
    EXPECT_FALSE(lastBody("POST /auth/reset").contains("code"));
}

TEST_F(AccountService, ResetWithATokenKeepsItWhenTheProfileFails) {
    routes["POST /auth/reset"] = [](const HttpRequest&) {
        // The numeric id becomes the device id "12", both in memory and in the preferences.
        return answer(envelope(Json{{"token", "tok-reset"}, {"id", 12}}, 0, "Password reset"));
    };
    routes["POST /user"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 500, "down"), 500);
    };
    startService();
    const ResultMap result =
        run(services().resetPassword(kDescriptor, "ann@example.test", "new-pass", "123456"));
    // The password has been changed by this time, so a failing profile does not turn the result
    // into an error. The token is kept and stored as well, unlike after a sign-in whose profile is
    // refused.
    EXPECT_EQ(resultCode(result), 0);
    EXPECT_EQ(resultMessage(result), "Password reset successful");
    EXPECT_EQ(api->token, "tok-reset");
    EXPECT_EQ(client.token(), "tok-reset");
    EXPECT_EQ(api->currentDeviceId, "12");
    EXPECT_EQ(preferences->getString(keys::kCurrentDeviceId), "12");
    EXPECT_TRUE(preferences->contains(keys::kAuthToken));
    EXPECT_EQ(lastBody("POST /auth/reset")["code"], "123456");
    EXPECT_EQ(api->authInProgress, 0);
}

TEST_F(AccountService, DeletionEndsTheSessionOnlyWhenTheServiceDeleted) {
    storeSession();
    routes["POST /auth/delete"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 400, "Invalid or expired verification code"), 400);
    };
    startService();
    // A refused deletion must leave the session usable, in memory and in storage, so that the user
    // can try again with another code.
    const ResultMap refused =
        run(services().deleteAccount(kDescriptor, "ann@example.test", "pw", "000000"));
    EXPECT_EQ(resultMessage(refused), "Invalid or expired verification code");
    EXPECT_TRUE(api->isSignedIn());
    EXPECT_TRUE(preferences->contains(keys::kAuthToken));

    // Replaces the refusal, so the second attempt on the same session succeeds.
    routes["POST /auth/delete"] = [](const HttpRequest&) {
        return answer(envelope(Json{{"deleted", true}}, 0, "Account deleted"));
    };
    const ResultMap deleted =
        run(services().deleteAccount(kDescriptor, "ann@example.test", "pw", "123456"));
    EXPECT_EQ(resultMessage(deleted), "Account deleted successfully");
    EXPECT_EQ(resultData(deleted)["deleted"], true);
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_FALSE(holdsAnySessionKey());
    // A logout ends with a DELETE for the device; here the last request must still be the POST
    // that removed the account.
    EXPECT_EQ(service.exchanges.back().request.method, "POST")
        << "the deleted account's device is not removed separately";
}

TEST_F(AccountService, UsernameDeletionIsOneStepWithoutACode) {
    storeSession();
    routes["POST /auth/delete"] = [](const HttpRequest&) {
        return answer(envelope(Json{{"deleted", true}}, 0, "Account deleted"));
    };
    startService();
    const ResultMap deleted = run(services().deleteUsernameAccount(kDescriptor, "ann_1", "pw"));
    EXPECT_EQ(resultMessage(deleted), "Account deleted successfully");
    // The username takes the place of the address, and the code member is absent instead of empty.
    const Json body = lastBody("POST /auth/delete");
    EXPECT_EQ(body["username"], "ann_1");
    EXPECT_FALSE(body.contains("email") || body.contains("code"));
    EXPECT_FALSE(api->isSignedIn());
}

struct LogoutCase {
    const char* name;
    bool localOnly;
    // No value means there is no descriptor at all, while an empty text means a descriptor whose
    // serial is blank. Neither gives a serial to revoke by.
    std::optional<std::string> serial; // of the device descriptor
    bool storedDeviceId;
    std::function<FakeReply(const HttpRequest&)> removal;
    // No value means that no request may be sent.
    std::optional<std::string> removedPath;
    const char* message;
};

class Logout : public AccountFixture, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(Logout, AlwaysEndsTheSessionAndSaysWhetherTheServiceRevokedIt) {
    const LogoutCase& c = GetParam();
    storeSession();
    if (!c.storedDeviceId)
        preferences->remove(keys::kCurrentDeviceId);
    preferences->setString(keys::kUserDevices, "[]");
    preferences->setString(keys::kUserBonusStatus, "{}");
    preferences->setString(keys::kThemeMode, "ThemeMode.dark");
    preferences->setString(keys::kApiEndpointEncoded, "bm9ydGg=");
    // The fallback path only keeps the text valid; the cases without a path set no reply and
    // expect no request.
    const std::string path = c.removedPath.value_or("/device/none");
    if (c.removal)
        routes["DELETE " + path] = c.removal;
    startService();
    // Set after the start so that the case's descriptor, or its absence, is what logout finds.
    if (c.serial)
        api->services().sessionDeviceDescriptor = Json{{"serial", *c.serial}};
    else
        api->services().sessionDeviceDescriptor.reset();
    std::vector<UserMap> published;
    QObject context;
    auto subscription = api->userChanges.view().listen(
        &context, {[&](const UserMap& user) { published.push_back(user); }, {}});
    // Taken right before the logout, so requests made while starting are not mistaken for a
    // removal.
    const auto before = service.exchanges.size();

    const ResultMap result = run(services().logout(c.localOnly));
    settle();

    // The code is 0 even when the service refuses or is too slow, because the local session has
    // ended; the message alone tells the difference.
    EXPECT_EQ(resultCode(result), 0);
    EXPECT_EQ(resultMessage(result), c.message);
    const bool sent = service.exchanges.size() > before;
    EXPECT_EQ(sent, c.removedPath.has_value());
    if (sent) {
        EXPECT_EQ(routeKey(service.exchanges.back().request), "DELETE " + path);
    }
    EXPECT_FALSE(api->token || api->currentUser || api->currentDeviceId);
    EXPECT_FALSE(api->sessionRestored);
    EXPECT_FALSE(client.token());
    EXPECT_FALSE(holdsAnySessionKey());
    EXPECT_TRUE(preferences->contains(keys::kThemeMode)) << "settings stay";
    EXPECT_TRUE(preferences->contains(keys::kApiEndpointEncoded)) << "the endpoint stays";
    ASSERT_EQ(published.size(), 1u);
    // Listeners get one empty user, which is how they learn that the session is gone.
    EXPECT_FALSE(published.front());
    EXPECT_EQ(api->services().sessionDeviceDescriptor.has_value(), c.serial.has_value())
        << "the descriptor stays";
}

// Builds a removal reply whose HTTP status follows the envelope code, with 200 for code 0.
FakeReply removal(int code, const std::string& message) {
    return answer(envelope(nullptr, code, message), code == 0 ? 200 : code);
}

// The serial is trimmed and preferred over the stored device id: " serial-1 " leads to
// /device/serial-1, and without a descriptor "d-1" is used. With neither, nothing is sent and the
// logout still counts as successful. A refusal adds the service's reason after "Logged out
// locally; ", and a reason made of blanks gives way to a general text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Logout,
    ::testing::Values(
        LogoutCase{"localOnly", true, "serial-1", true, nullptr, std::nullopt, "Logout successful"},
        LogoutCase{"revoked", false, " serial-1 ", true,
                   [](const HttpRequest&) { return removal(0, "Device removed"); },
                   "/device/serial-1", "Logout successful"},
        LogoutCase{"refusedWithReason", false, "serial-1", true,
                   [](const HttpRequest&) { return removal(404, "Device not found"); },
                   "/device/serial-1", "Logged out locally; Device not found"},
        LogoutCase{"refusedBlank", false, "serial-1", true,
                   [](const HttpRequest&) { return removal(404, "   "); }, "/device/serial-1",
                   "Logged out locally; server session could not be revoked"},
        LogoutCase{"tooSlow", false, "serial-1", true,
                   [](const HttpRequest&) {
                       // The reply itself reports success, so its delay of six seconds is what
                       // makes the logout count as local.
                       FakeReply reply = removal(0, "Device removed");
                       reply.delay = 6s;
                       return reply;
                   },
                   "/device/serial-1", "Logged out locally; Server session could not be revoked"},
        LogoutCase{"noSerialUsesTheDeviceId", false, std::nullopt, true,
                   [](const HttpRequest&) { return removal(0, "Device removed"); }, "/device/d-1",
                   "Logout successful"},
        LogoutCase{"nothingToRevoke", false, std::string(""), false, nullptr, std::nullopt,
                   "Logout successful"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace api_tests
