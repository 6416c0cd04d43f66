// The provider's account operations over the whole service and a scripted transport: the busy
// flag, the last error and `changed()` after each, the tunnel stop before a sign-in, the guest
// guards, and the clean-up of every area and of the cache store when a session ends.
#include "account_fixture.h"

#include "api/device_descriptor.h"
#include "backend/api_result.h"

#include <gtest/gtest.h>

namespace api_tests {
namespace {

using corvalin::api::DiscoveryFailureTexts;
using corvalin::api::RegistrationExtras;
using corvalin::api::resultCode;
using corvalin::api::resultMessage;
using corvalin::api::TunnelControl;

const DiscoveryFailureTexts kTexts{"no network",     "cloudflare blocked", "bitly blocked",
                                   "github blocked", "server unreachable", "unknown failure"};

// Discovery still looking for an endpoint.
class SearchingSource final : public EndpointSource {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> discover(std::optional<EndpointProbe>) override { co_return; }
    std::optional<std::string> baseUrl() const override { return std::nullopt; }
    bool needsDiscovery() const override { return true; }
    bool isDiscovering() const override { return true; }
    void recordFailure(DiscoveryFailureReason, const std::string&) override {}
    std::optional<DiscoveryFailure> lastFailure() const override { return std::nullopt; }
    void clearFailure() override {}
};

// A tunnel that takes the stop request but stays up.
class StuckTunnel final : public TunnelControl {
public:
    std::string status() const override { return status_; }
    QCoro::Task<> toggleService() override {
        ++stopRequests;
        co_return;
    }
    std::string status_ = "STARTED";
    int stopRequests = 0;
};

class AccountProvider : public AccountFixture {
protected:
    bool login(const std::string& identifier = "ann") {
        return run(provider->login(identifier, "secret-1", std::string("searching"), kTexts));
    }
};

TEST_F(AccountProvider, SignInBeforeAnyEndpointAnswersAtOnce) {
    startProvider();
    endpoints->setBaseUrl(std::nullopt);
    EXPECT_FALSE(login());
    EXPECT_EQ(provider->lastError(), "unknown failure");

    endpoints->recordFailure(DiscoveryFailureReason::githubBlocked, "raw host down");
    EXPECT_FALSE(login());
    EXPECT_EQ(provider->lastError(), "github blocked");

    client.setEndpointSource(std::make_shared<SearchingSource>());
    changes = 0;
    EXPECT_FALSE(login());
    EXPECT_EQ(provider->lastError(), "searching");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(service.exchanges.empty());
}

TEST_F(AccountProvider, SignInIsBusyWhileItRunsAndLoadsTheAccount) {
    startProvider();
    endpoints->recordFailure(DiscoveryFailureReason::noNetwork, "earlier");
    std::vector<bool> busy;
    QObject::connect(provider.get(), &ApiProvider::changed,
                     [&] { busy.push_back(provider->isLoading()); });

    EXPECT_TRUE(login());

    ASSERT_GE(busy.size(), 3u);
    EXPECT_TRUE(busy.front()) << "the first notification marks it busy";
    EXPECT_FALSE(busy.back());
    EXPECT_FALSE(provider->isLoading());
    EXPECT_FALSE(provider->lastError());
    EXPECT_TRUE(provider->isAuthenticated());
    ASSERT_TRUE(provider->user());
    EXPECT_EQ((*provider->user())["id"], "7");
    EXPECT_TRUE(provider->membership()) << "the membership is loaded after the sign-in";
    EXPECT_FALSE(client.lastDiscoveryFailure()) << "a sign-in that got through clears it";
}

struct ProviderSignInFailure {
    const char* name;
    std::function<FakeReply(const HttpRequest&)> login;
    std::function<FakeReply(const HttpRequest&)> profile;
    const char* lastError;
};

class ProviderSignInFailures : public AccountProvider,
                               public ::testing::WithParamInterface<ProviderSignInFailure> {};

TEST_P(ProviderSignInFailures, AnswerFalseWithTheReason) {
    const ProviderSignInFailure& c = GetParam();
    if (c.login)
        routes["POST /auth/login"] = c.login;
    if (c.profile)
        routes["POST /user"] = c.profile;
    startProvider();
    changes = 0;
    EXPECT_FALSE(login());
    EXPECT_EQ(provider->lastError(), c.lastError);
    EXPECT_FALSE(provider->isLoading());
    EXPECT_FALSE(provider->isAuthenticated());
    EXPECT_GE(changes, 3) << "busy, idle, and the answer";
}

FakeReply slow(FakeReply reply) {
    reply.delay = 25s;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderSignInFailures,
    ::testing::Values(
        ProviderSignInFailure{"refused",
                              [](const HttpRequest&) {
                                  return answer(
                                      envelope(nullptr, 401, "Invalid account or password"), 401);
                              },
                              nullptr, "Invalid account or password"},
        // The request never reached the service: the reason discovery recorded explains it.
        ProviderSignInFailure{"noNetwork", [](const HttpRequest&) { return refused(); }, nullptr,
                              "no network"},
        ProviderSignInFailure{"profileRefused", nullptr,
                              [](const HttpRequest&) {
                                  return answer(envelope(nullptr, 403, "Account blocked"), 403);
                              },
                              "Account blocked"},
        ProviderSignInFailure{
            "timedOut",
            [](const HttpRequest&) {
                return slow(answer(envelope(Json{{"id", "7"}, {"token", "tok-new"}})));
            },
            [](const HttpRequest&) { return slow(answer(envelope(profileJson()))); },
            corvalin::backend::kCallTimedOutText}),
    [](const auto& info) { return std::string(info.param.name); });

// A cache store that could not read this computer's information holds the "Unknown Device"
// map, which names no serial. Every sign-in then sends a fresh descriptor, the one after a
// sign-out as well, so the service knows this computer and a sign-out can revoke it.
TEST_F(AccountProvider, WithoutTheStoresDeviceInformationSignInSendsAFreshDescriptor) {
    storeDeviceInfo = []() -> Json { throw std::runtime_error("no device information"); };
    startService().services().sessionDeviceDescriptor.reset();
    startProvider();
    ASSERT_EQ(store->deviceInfo()["name"], "Unknown Device");
    const Json fresh = corvalin::api::deviceDescriptor();
    for (int signIn = 1; signIn <= 2; ++signIn) {
        SCOPED_TRACE(signIn);
        ASSERT_TRUE(login());
        const Json sent = lastBody("POST /auth/login");
        EXPECT_EQ(sent["name"], fresh["name"]);
        EXPECT_EQ(sent["serial"], fresh["serial"]);
        EXPECT_EQ(sent["system"], fresh["system"]);
        run(provider->logout());
    }
}

TEST_F(AccountProvider, SignInStopsARunningTunnelAndWaitsAtMostTwoSeconds) {
    StuckTunnel stuck;
    startProvider();
    provider->setTunnelControl(&stuck);
    const auto started = timers.monotonicNow();
    EXPECT_TRUE(login());
    EXPECT_EQ(stuck.stopRequests, 1);
    ASSERT_FALSE(service.exchanges.empty());
    EXPECT_EQ(service.exchanges.front().sentAt - started, 2000ms)
        << "ten polls of 200 ms, then the sign-in goes out anyway";

    stuck.status_ = "STARTING";
    const auto again = timers.monotonicNow();
    const auto before = service.exchanges.size();
    EXPECT_TRUE(login());
    EXPECT_EQ(stuck.stopRequests, 1) << "a starting tunnel is left alone";
    EXPECT_EQ(service.exchanges[before].sentAt, again);
}

TEST_F(AccountProvider, SignInAfterTheTunnelStoppedGoesOutAtOnce) {
    startProvider();
    tunnel.setStatus("STARTED");
    const auto started = timers.monotonicNow();
    EXPECT_TRUE(login());
    EXPECT_EQ(tunnel.stopRequests(), 1);
    EXPECT_EQ(service.exchanges.front().sentAt, started);
}

TEST_F(AccountProvider, GuestBootstrapGuards) {
    storeSession();
    startProvider();
    EXPECT_TRUE(run(provider->bootstrapGuestAccount())) << "a restored session is enough";
    EXPECT_EQ(count("POST /auth/register"), 0);

    tunnel.setStatus("STARTED");
    run(provider->logout(true));
    EXPECT_FALSE(run(provider->bootstrapGuestAccount()));
    EXPECT_EQ(tunnel.stopRequests(), 0) << "a running tunnel is not stopped for a guest";
    EXPECT_EQ(count("POST /auth/register"), 0);

    tunnel.setStatus("STOPPED");
    endpoints->setBaseUrl(std::nullopt);
    EXPECT_FALSE(run(provider->bootstrapGuestAccount()));
    EXPECT_EQ(count("POST /auth/register"), 0);
}

TEST_F(AccountProvider, GuestBootstrapMakesAnAccountSilently) {
    startProvider();
    EXPECT_TRUE(run(provider->bootstrapGuestAccount()));
    EXPECT_TRUE(provider->isAuthenticated());
    EXPECT_FALSE(provider->isLoading());
    EXPECT_TRUE(provider->membership());

    routes["POST /auth/register"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 500, "Registration closed"), 500);
    };
    run(provider->logout(true));
    EXPECT_FALSE(run(provider->bootstrapGuestAccount()));
    EXPECT_FALSE(provider->lastError()) << "the guest bootstrap only logs";
}

TEST_F(AccountProvider, RegistrationAsksForTheCodeThenClaimsTheBonuses) {
    routes["POST /auth/register"] = [](const HttpRequest& request) {
        const Json body = Json::parse(*request.body);
        if (!body.contains("code"))
            return answer(envelope(nullptr, 401, "Verification required"), 401);
        return answer(envelope(Json{{"id", "7"}, {"token", "tok-new"}}));
    };
    routes["POST /bonus"] = [](const HttpRequest&) {
        return answer(envelope(Json{{"name", "welcome_bonus"}}));
    };
    startProvider();
    EXPECT_TRUE(run(provider->sendRegistrationCode("ann@example.test", "secret-1")));
    EXPECT_FALSE(provider->isAuthenticated());

    EXPECT_TRUE(run(provider->registerAccount("ann@example.test", "secret-1",
                                              RegistrationExtras{std::nullopt, "123456", "REF1"})));
    EXPECT_TRUE(provider->isAuthenticated());
    EXPECT_EQ(count("POST /bonus"), 2) << "the welcome bonus and the referral bonus";
    EXPECT_EQ(lastBody("POST /bonus")["name"], "refer_bonus");
}

TEST_F(AccountProvider, DeletionRoadsFollowTheKindOfAccount) {
    storeSession();
    startProvider();
    (*provider->core().user())["username"] = "ann_1";
    provider->core().setLastError("earlier");
    const auto outcome = run(provider->sendAccountDeletionCode("pw"));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.message,
              "This account was registered with a username and is deleted in one step");
    EXPECT_EQ(provider->lastError(), "earlier") << "the refusal does not touch the last error";
    EXPECT_FALSE(run(provider->deleteAccount("123456", "pw")));
    EXPECT_EQ(provider->lastError(),
              "This account was registered with a username and is deleted in one step");

    (*provider->core().user())["username"] = "";
    (*provider->core().user()).erase("email");
    EXPECT_EQ(run(provider->sendAccountDeletionCode("pw")).message, "User email not found");
    EXPECT_FALSE(run(provider->deleteAccount("123456", "pw")));
    EXPECT_EQ(provider->lastError(), "User email not found");
    EXPECT_FALSE(run(provider->deleteUsernameAccount("pw")));
    EXPECT_EQ(provider->lastError(), "Username not found");
    EXPECT_EQ(count("POST /auth/delete"), 0);
}

TEST_F(AccountProvider, PasswordResetCodeAndReset) {
    routes["POST /auth/reset"] = [](const HttpRequest& request) {
        if (!Json::parse(*request.body).contains("code"))
            return answer(envelope(nullptr, 401, "Verification required"), 401);
        return answer(envelope(Json{{"token", "tok-reset"}, {"id", "d-1"}}, 0, "Password reset"));
    };
    startProvider();
    const auto sent = run(provider->sendPasswordResetCode("ann@example.test", "new-pass"));
    EXPECT_TRUE(sent.success);
    EXPECT_EQ(sent.message, "Verification code sent to your email");
    EXPECT_TRUE(run(provider->resetPassword("ann@example.test", "123456", "new-pass")));
    EXPECT_TRUE(provider->isAuthenticated()) << "the reset's token replaces the session";
    EXPECT_GE(count("POST /public/product"), 1) << "the catalog is refreshed";

    routes["POST /auth/reset"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 400, "Invalid or expired verification code"), 400);
    };
    EXPECT_FALSE(run(provider->resetPassword("ann@example.test", "000000", "new-pass")));
    EXPECT_EQ(provider->lastError(), "Invalid or expired verification code");
    const auto refused = run(provider->sendPasswordResetCode("ann@example.test", "new-pass"));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "Invalid or expired verification code");
}

TEST_F(AccountProvider, VerifyAuthenticationFollowsTheSessionCheck) {
    storeSession();
    startProvider();
    EXPECT_TRUE(run(provider->verifyAuthentication()));
    EXPECT_TRUE(provider->membership()) << "a confirmed session loads the account data";

    routes["POST /user"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 401, "Authentication required"), 401);
    };
    EXPECT_FALSE(run(provider->verifyAuthentication()));
}

// What a session's end leaves: the areas' account state goes, the settings-like fields stay,
// and the cache store keeps only what is not the account's.
class SessionEnd : public AccountProvider {
protected:
    void fillEveryArea() {
        auto& lists = provider->accountLists();
        lists.devices = Json::array({Json{{"id", "d-1"}}});
        lists.orders = Json::array({Json{{"id", 1}}});
        lists.walletTransactions = Json::array({Json{{"id", 2}}});
        lists.orderStatusFilter = "paid";
        lists.walletBalance = 500;
        lists.clearingBalance = 30;
        lists.availableBalance = 40;
        lists.deviceLimit = 3;
        auto& community = provider->communityState();
        community.referralCode = "REF1";
        community.downlineData = Json{{"members", 2}};
        community.commissionStats = Json{{"total", 1}};
        community.commissionHistory = Json::array({Json{{"id", 3}}});
        community.notices = Json::array({Json{{"id", 4}}});
        community.unreadNoticeCount = 2;
        community.referralTier = 3;
        community.legalDocuments = Json::array({Json{{"hash", "h"}}});
        provider->core().setLastError("earlier");
        store->saveEncodedConfig("Y29uZmln");
        store->saveReferralStats(Json{{"n", 1}});
        store->markTicketSeen("1", "2026-01-01T00:00:00Z");
        store->setThemeMode(corvalin::backend::ThemeMode::dark);
    }

    void expectSignedOut() {
        EXPECT_FALSE(provider->isAuthenticated());
        EXPECT_FALSE(provider->user());
        EXPECT_FALSE(provider->lastError());
        EXPECT_FALSE(provider->isLoading());
        EXPECT_TRUE(provider->devices().empty());
        EXPECT_TRUE(provider->orders().empty());
        EXPECT_TRUE(provider->walletTransactions().empty());
        EXPECT_EQ(provider->orderStatusFilter(), "all");
        EXPECT_EQ(provider->walletBalance(), 0);
        EXPECT_EQ(provider->referralCode(), "");
        EXPECT_TRUE(provider->downlineData().empty());
        EXPECT_TRUE(provider->commissionStats().empty());
        EXPECT_TRUE(provider->commissionHistory().empty());
        EXPECT_TRUE(provider->notices().empty());
        EXPECT_EQ(provider->unreadNoticeCount(), 0);
        EXPECT_FALSE(provider->membership());
        EXPECT_EQ(provider->serverCountOffset(), 50);
        // Kept until the wallet, the referral page or the legal documents load again.
        EXPECT_EQ(provider->clearingBalance(), 30);
        EXPECT_EQ(provider->availableBalance(), 40);
        EXPECT_EQ(provider->deviceLimit(), 3);
        EXPECT_EQ(provider->referralTier(), 3);
        EXPECT_FALSE(provider->communityState().legalDocuments.empty());
        // The cache store: the account's data goes, the settings stay.
        EXPECT_FALSE(store->encodedConfig());
        EXPECT_FALSE(store->referralStats());
        EXPECT_TRUE(store->ticketSeenTimes().empty());
        EXPECT_EQ(store->themeMode(), corvalin::backend::ThemeMode::dark);
        EXPECT_FALSE(holdsAnySessionKey());
    }
};

TEST_F(SessionEnd, LogoutCleansEveryAreaAndTheCacheStore) {
    storeSession();
    startProvider();
    fillEveryArea();
    changes = 0;
    const ResultMap result = run(provider->logout());
    EXPECT_EQ(resultMessage(result), "Logout successful");
    EXPECT_EQ(count("DELETE /device/serial-1"), 1);
    EXPECT_GE(changes, 1);
    expectSignedOut();
}

TEST_F(SessionEnd, AGuestIsSignedOutOnThisComputerOnly) {
    startProvider();
    ASSERT_TRUE(run(provider->bootstrapGuestAccount()));
    (*api->currentUser)["status"] = "guest";
    ASSERT_TRUE(provider->isGuest());
    fillEveryArea();
    const auto before = service.exchanges.size();
    const ResultMap result = run(provider->logout(provider->isGuest()));
    EXPECT_EQ(resultMessage(result), "Logout successful");
    EXPECT_EQ(service.exchanges.size(), before) << "nothing is revoked on the service";
    expectSignedOut();
}

TEST_F(SessionEnd, DeletionCleansLikeALogout) {
    storeSession();
    routes["POST /auth/delete"] = [](const HttpRequest&) {
        return answer(envelope(Json{{"deleted", true}}, 0, "Account deleted"));
    };
    startProvider();
    fillEveryArea();
    EXPECT_TRUE(run(provider->deleteAccount("123456", "pw")));
    expectSignedOut();
}

} // namespace
} // namespace api_tests
