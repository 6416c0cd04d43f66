// The account operations of the whole service and provider against the running stand-in:
// register with the mailed code, sign out, sign in, reset the password, delete the account
// (its old token is refused afterwards), and the guest and username accounts.
#include "service_on_standin.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/cache_store.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

using namespace corvalin;
using namespace corvalin::api;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

const DiscoveryFailureTexts kTexts{"no network", "cloudflare",  "bitly",
                                   "github",     "unreachable", "unknown"};

class AccountOnStandin : public api_tests::ServiceOnStandin {
protected:
    void SetUp() override {
        ServiceOnStandin::SetUp();
        startService("account-e2e-" + std::to_string(++serialCount));
        if (!HasFatalFailure())
            provider = makeProvider();
    }

    // Whether the stand-in still accepts a token.
    bool tokenAccepted(const std::string& token) {
        backend::ApiClient other(
            std::make_shared<backend::FixedEndpointSource>(standin_->apiBase()), *pool_,
            platform::systemTimers(), standin_->roomId());
        other.installRoomId();
        other.setToken(token);
        const auto profile = runTask(UserApi(other).getProfile());
        return profile && profile->code == 0;
    }

    std::size_t deviceRemovals(std::uint64_t since) {
        std::size_t removals = 0;
        for (const Json& entry : standin_->requests(since))
            removals += entry.value("method", "") == "DELETE" ? 1 : 0;
        return removals;
    }
    std::uint64_t lastSeq() {
        const Json all = standin_->requests();
        return all.empty() ? 0 : all.back().value("seq", std::uint64_t{0});
    }

    static inline int serialCount = 0;
    std::unique_ptr<ApiProvider> provider;
};

TEST_F(AccountOnStandin, RegisterSignOutSignInResetAndDelete) {
    const std::string address = "account-e2e@example.test";
    ASSERT_TRUE(runTask(provider->sendRegistrationCode(address, "secret-1")).value_or(false))
        << provider->lastError().value_or("");
    ASSERT_TRUE(runTask(provider->registerAccount(
                            address, "secret-1",
                            RegistrationExtras{std::nullopt, mailedCode(address), std::nullopt}))
                    .value_or(false))
        << provider->lastError().value_or("");
    ASSERT_TRUE(provider->isAuthenticated());
    EXPECT_EQ(provider->email(), address);
    const std::string firstToken = *service->token;

    const std::uint64_t beforeLogout = lastSeq();
    const auto loggedOut = runTask(provider->logout());
    ASSERT_TRUE(loggedOut);
    EXPECT_EQ(resultMessage(*loggedOut), "Logout successful");
    EXPECT_EQ(deviceRemovals(beforeLogout), 1u) << "this computer's session is revoked";
    EXPECT_FALSE(provider->isAuthenticated());
    EXPECT_FALSE(tokenAccepted(firstToken));

    EXPECT_FALSE(runTask(provider->login(address, "wrong-pass", std::nullopt, kTexts)).value());
    EXPECT_EQ(provider->lastError(), "Invalid account or password");
    ASSERT_TRUE(runTask(provider->login(" " + address + " ", "secret-1", std::nullopt, kTexts))
                    .value_or(false))
        << provider->lastError().value_or("");
    EXPECT_TRUE(provider->membership());

    const auto sent = runTask(provider->sendPasswordResetCode(address, "secret-2"));
    ASSERT_TRUE(sent && sent->success) << (sent ? sent->message : "");
    ASSERT_TRUE(
        runTask(provider->resetPassword(address, mailedCode(address), "secret-2")).value_or(false))
        << provider->lastError().value_or("");
    EXPECT_TRUE(provider->isAuthenticated()) << "the reset's token is the new session";
    const std::string resetToken = *service->token;
    EXPECT_TRUE(tokenAccepted(resetToken));

    const auto asked = runTask(provider->sendAccountDeletionCode("secret-2"));
    ASSERT_TRUE(asked && asked->success) << (asked ? asked->message : "");
    EXPECT_FALSE(runTask(provider->deleteAccount("000000", "secret-2")).value());
    EXPECT_TRUE(provider->isAuthenticated()) << "a refused deletion keeps the session";
    ASSERT_TRUE(runTask(provider->deleteAccount(mailedCode(address), "secret-2")).value_or(false))
        << provider->lastError().value_or("");
    EXPECT_FALSE(provider->isAuthenticated());
    EXPECT_FALSE(preferences->contains(backend::prefs::kAuthToken));
    EXPECT_FALSE(tokenAccepted(resetToken)) << "the deleted account's token is refused";
    EXPECT_FALSE(runTask(provider->login(address, "secret-2", std::nullopt, kTexts)).value());
}

// The stand-in's fault switch forces the failures that must not pass for success.
TEST_F(AccountOnStandin, FailuresForcedOnTheStandinAreReportedAsFailures) {
    const std::string address = "account-faults@example.test";
    ASSERT_FALSE(signUp(address).empty());
    control("/control/faults", "POST",
            Json{{"method", "POST"},
                 {"path", "/user"},
                 {"action", "fail"},
                 {"status", 503},
                 {"message", "Profile service down"},
                 {"times", 1}});
    EXPECT_FALSE(runTask(provider->login(address, "secret-1", std::nullopt, kTexts)).value());
    EXPECT_EQ(provider->lastError(), "Profile service down");
    EXPECT_FALSE(provider->isAuthenticated()) << "no success without a profile";

    ASSERT_TRUE(
        runTask(provider->login(address, "secret-1", std::nullopt, kTexts)).value_or(false));
    control("/control/faults", "POST",
            Json{{"method", "DELETE"},
                 {"path", "/device/{id}"},
                 {"action", "fail"},
                 {"status", 500},
                 {"message", "Device store down"},
                 {"times", 1}});
    const auto loggedOut = runTask(provider->logout());
    EXPECT_EQ(resultMessage(*loggedOut), "Logged out locally; Device store down");
    EXPECT_FALSE(provider->isAuthenticated()) << "the local sign-out happens anyway";
    control("/control/faults", "DELETE");
}

TEST_F(AccountOnStandin, UsernameAccountIsDeletedInOneStep) {
    ASSERT_TRUE(runTask(provider->registerAccount(
                            std::nullopt, "secret-1",
                            RegistrationExtras{"e2e_user", std::nullopt, std::nullopt}))
                    .value_or(false))
        << provider->lastError().value_or("");
    EXPECT_EQ(provider->username(), "e2e_user");
    const auto refused = runTask(provider->sendAccountDeletionCode("secret-1"));
    EXPECT_FALSE(refused->success);
    const std::string token = *service->token;
    ASSERT_TRUE(runTask(provider->deleteUsernameAccount("secret-1")).value_or(false))
        << provider->lastError().value_or("");
    EXPECT_FALSE(provider->isAuthenticated());
    EXPECT_FALSE(tokenAccepted(token));
}

TEST_F(AccountOnStandin, GuestAccountIsMadeOnceAndSignedOutHereOnly) {
    ASSERT_TRUE(runTask(provider->bootstrapGuestAccount()).value_or(false));
    ASSERT_TRUE(provider->isAuthenticated());
    EXPECT_TRUE(provider->isGuest());
    const std::string token = *service->token;
    EXPECT_TRUE(runTask(provider->bootstrapGuestAccount()).value_or(false));
    EXPECT_EQ(*service->token, token) << "a second bootstrap stands down";

    const std::uint64_t before = lastSeq();
    const auto loggedOut = runTask(provider->logout(provider->isGuest()));
    EXPECT_EQ(resultMessage(*loggedOut), "Logout successful");
    EXPECT_EQ(deviceRemovals(before), 0u);
    EXPECT_FALSE(provider->isAuthenticated());
    EXPECT_TRUE(tokenAccepted(token)) << "nothing was revoked on the service";
}

} // namespace
