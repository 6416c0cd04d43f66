// The provider's account operations: sign-in, registration, the silent guest account, the
// session checks, password reset, account deletion and logout.
#include "api/provider_account.h"

#include "api/api_provider.h"
#include "api/device_descriptor.h"
#include "backend/api_client.h"
#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

namespace corvalin::api {

namespace {

using namespace std::chrono_literals;

constexpr auto kTunnelStopPoll = 200ms;
constexpr const char* kUsernameAccountText =
    "This account was registered with a username and is deleted in one step";

void logLine(const std::string& line) {
    platform::log::warn(platform::log::apiProvider(), line);
}

} // namespace

ProviderAccount::ProviderAccount(ApiProvider& provider)
    : provider_(provider), core_(provider.core()) {}

Json ProviderAccount::deviceDescriptor() const {
    if (const backend::CacheStore* store = core_.cacheStore();
        store && namesADevice(store->deviceInfo()))
        return store->deviceInfo();
    return api::deviceDescriptor();
}

QCoro::Task<bool> ProviderAccount::finishBusyAnswer(QCoro::Task<bool> call) {
    backend::ApiResult<bool> result =
        co_await core_.finishBusyCall<bool>(std::move(call), BusySetter::ordinary);
    if (!result.ok)
        core_.setLastError(result.error);
    core_.notify();
    co_return result.value.value_or(false);
}

bool ProviderAccount::fail(std::string reason) {
    core_.setLastError(std::move(reason));
    core_.notify();
    return false;
}

// --- the tunnel and the session checks -------------------------------------------------------

QCoro::Task<> ProviderAccount::stopTunnelBeforeAuth() {
    TunnelControl* tunnel = core_.tunnel();
    if (!tunnel || tunnel->status() != "STARTED")
        co_return;
    logLine("Stopping KWT service before auth API call");
    co_await tunnel->toggleService();
    // The sign-in goes out after at most ten polls even when the tunnel has not stopped.
    for (int poll = 0; poll < kTunnelStopPolls && tunnel->status() == "STARTED"; ++poll)
        co_await platform::sleepFor(core_.timers(), kTunnelStopPoll);
    // Connections opened through the tunnel are of no use once it is down.
    core_.session().apiClient().pool().reset();
}

QCoro::Task<bool> ProviderAccount::verifyAuthentication(bool quick) {
    backend::ApiResult<bool> result = co_await backend::callWithTimeout<bool>(
        verifyCall(quick), QPointer<QObject>(), false, core_.timers());
    if (!result.ok) {
        core_.setLastError(result.error);
        core_.notify();
    }
    co_return result.value.value_or(false);
}

QCoro::Task<bool> ProviderAccount::verifyCall(bool quick) {
    Json answer = co_await core_.session().checkSession(quick);
    if (resultCode(answer) != 0)
        co_return false;
    const Json& data = resultData(answer);
    const bool authenticated = data.is_object() && data.contains("authenticated") &&
                               data["authenticated"].is_boolean() &&
                               data["authenticated"].get<bool>();
    if (authenticated)
        co_await provider_.loadAuthenticatedData(quick);
    co_return authenticated;
}

QCoro::Task<> ProviderAccount::refreshSession() {
    co_await core_.session().refreshSessionIfStale();
    core_.notify();
}

// --- sign-in ---------------------------------------------------------------------------------

QCoro::Task<bool> ProviderAccount::login(std::string identifier, std::string password,
                                         std::optional<std::string> discoveringMessage,
                                         DiscoveryFailureTexts failureTexts) {
    backend::ApiClient& client = core_.session().apiClient();
    if (!client.hasEndpoint()) {
        if (client.isDiscovering() && discoveringMessage)
            co_return fail(*discoveringMessage);
        const auto failure = client.lastDiscoveryFailure();
        co_return fail(failureTexts.textFor(failure ? failure->reason
                                                    : backend::DiscoveryFailureReason::unknown));
    }
    co_await stopTunnelBeforeAuth();
    // Sign-in takes the cache store's descriptor, else keeps the one it has; one that names no
    // device (none yet, or the stand-in for unreadable device information) gives way to a
    // fresh one, so the service always learns which computer signs in.
    std::optional<Json>& descriptor = core_.services().sessionDeviceDescriptor;
    if (const backend::CacheStore* store = core_.cacheStore();
        (store && namesADevice(store->deviceInfo())) || !descriptor || !namesADevice(*descriptor))
        descriptor = deviceDescriptor();

    core_.setBusy(BusySetter::ordinary, true);
    const bool answer = co_await finishBusyAnswer(
        loginCall(std::move(identifier), std::move(password), std::move(failureTexts)));
    co_return answer;
}

QCoro::Task<bool> ProviderAccount::loginCall(std::string identifier, std::string password,
                                             DiscoveryFailureTexts failureTexts) {
    backend::ApiClient& client = core_.session().apiClient();
    ResultMap answer = co_await core_.services().login(std::move(identifier), std::move(password));
    const int code = resultCode(answer);
    if (code == 0) {
        client.clearDiscoveryFailure();
        co_await provider_.loadAuthenticatedData();
        co_await provider_.refreshMembership();
        co_return true;
    }
    // A request that never reached the service is explained by the reason discovery found.
    const auto failure = client.lastDiscoveryFailure();
    if ((code == -1 || code == 408) && failure)
        core_.setLastError(failureTexts.textFor(failure->reason));
    else
        core_.setLastError(resultMessage(answer));
    co_return false;
}

// --- registration ----------------------------------------------------------------------------

QCoro::Task<bool> ProviderAccount::registerAccount(std::optional<std::string> email,
                                                   std::string password,
                                                   RegistrationExtras extras) {
    co_await stopTunnelBeforeAuth();
    core_.services().sessionDeviceDescriptor = deviceDescriptor();
    core_.setBusy(BusySetter::ordinary, true);
    const bool answer = co_await finishBusyAnswer(
        registerCall(std::move(email), std::move(password), std::move(extras)));
    co_return answer;
}

QCoro::Task<bool> ProviderAccount::registerCall(std::optional<std::string> email,
                                                std::string password, RegistrationExtras extras) {
    ResultMap answer = co_await core_.services().registerAccount(
        std::move(email), std::move(password), extras.username, extras.code, extras.referrer);
    if (resultCode(answer) != 0) {
        core_.setLastError(resultMessage(answer));
        co_return false;
    }
    co_await provider_.loadAuthenticatedData();
    // The claims' answers do not change the registration's.
    co_await provider_.claimBonus("welcome_bonus");
    if (extras.referrer && !extras.referrer->empty())
        co_await provider_.claimBonus("refer_bonus");
    co_return true;
}

QCoro::Task<bool> ProviderAccount::sendRegistrationCode(std::string email, std::string password) {
    co_await stopTunnelBeforeAuth();
    core_.services().sessionDeviceDescriptor = deviceDescriptor();
    core_.setBusy(BusySetter::ordinary, true);
    const bool answer =
        co_await finishBusyAnswer(registrationCodeCall(std::move(email), std::move(password)));
    co_return answer;
}

QCoro::Task<bool> ProviderAccount::registrationCodeCall(std::string email, std::string password) {
    ResultMap answer =
        co_await core_.services().registerAccount(std::move(email), std::move(password));
    if (resultCode(answer) == 0)
        co_return true;
    core_.setLastError(resultMessage(answer));
    co_return false;
}

// --- the silent guest account ----------------------------------------------------------------

QCoro::Task<bool> ProviderAccount::bootstrapGuestAccount() {
    backend::ApiClient& client = core_.session().apiClient();
    if (!client.hasEndpoint()) {
        logLine("Cannot create guest account - client not initialized");
        co_return false;
    }
    if (core_.tunnelStatus() == "STARTED") {
        logLine("Silent guest bootstrap skipped: tunnel is up");
        co_return false;
    }
    try {
        co_await stopTunnelBeforeAuth();
        core_.services().sessionDeviceDescriptor = deviceDescriptor();
        ResultMap answer = co_await core_.services().registerGuest();
        const auto guarded = answer.find("guarded");
        if (guarded != answer.end() && guarded->is_boolean() && guarded->get<bool>()) {
            logLine("Silent guest bootstrap stood down");
            co_return true;
        }
        if (resultCode(answer) != 0) {
            logLine("Silent guest account creation failed: " + resultMessage(answer));
            co_return false;
        }
        client.clearDiscoveryFailure();
        co_await provider_.loadAuthenticatedData();
        co_await provider_.refreshMembership();
        logLine("Guest account created silently");
        core_.notify();
        co_return true;
    } catch (...) {
        logLine("Silent guest account creation error: " + currentErrorText());
        co_return false;
    }
}

// --- password reset --------------------------------------------------------------------------

CodeRequestOutcome
ProviderAccount::codeRequestOutcome(const backend::ApiResult<ResultMap>& result) {
    if (result.ok && resultCode(*result.value) == 0)
        return {true, resultMessage(*result.value)};
    fail(result.ok ? resultMessage(*result.value) : result.error.value_or(""));
    return {false, core_.lastError().value_or("")};
}

QCoro::Task<CodeRequestOutcome> ProviderAccount::sendPasswordResetCode(std::string email,
                                                                       std::string newPassword) {
    core_.setBusy(BusySetter::ordinary, true);
    backend::ApiResult<ResultMap> result = co_await core_.finishBusyCall<ResultMap>(
        core_.services().sendPasswordResetCode(deviceDescriptor(), std::move(email),
                                               std::move(newPassword)),
        BusySetter::ordinary);
    co_return codeRequestOutcome(result);
}

QCoro::Task<bool> ProviderAccount::resetPassword(std::string email, std::string code,
                                                 std::string newPassword) {
    core_.setBusy(BusySetter::ordinary, true);
    const bool answer = co_await finishBusyAnswer(
        resetPasswordCall(std::move(email), std::move(code), std::move(newPassword)));
    co_return answer;
}

QCoro::Task<bool> ProviderAccount::resetPasswordCall(std::string email, std::string code,
                                                     std::string newPassword) {
    ResultMap answer = co_await core_.services().resetPassword(
        deviceDescriptor(), std::move(email), std::move(newPassword), std::move(code));
    if (resultCode(answer) != 0) {
        core_.setLastError(resultMessage(answer));
        co_return false;
    }
    co_await provider_.loadAuthenticatedData();
    co_await provider_.refreshMembership();
    co_await provider_.refreshCatalog();
    co_return true;
}

// --- account deletion ------------------------------------------------------------------------

QCoro::Task<CodeRequestOutcome> ProviderAccount::sendAccountDeletionCode(std::string password) {
    if (provider_.hasUsername())
        co_return CodeRequestOutcome{false, kUsernameAccountText};
    const std::optional<std::string> email = provider_.email();
    if (!email || email->empty())
        co_return CodeRequestOutcome{false, "User email not found"};
    core_.setBusy(BusySetter::ordinary, true);
    backend::ApiResult<ResultMap> result = co_await core_.finishBusyCall<ResultMap>(
        core_.services().sendAccountDeletionCode(deviceDescriptor(), *email, std::move(password)),
        BusySetter::ordinary);
    co_return codeRequestOutcome(result);
}

QCoro::Task<bool> ProviderAccount::deleteAccount(std::string code, std::string password) {
    if (provider_.hasUsername())
        co_return fail(kUsernameAccountText);
    const std::optional<std::string> email = provider_.email();
    if (!email || email->empty())
        co_return fail("User email not found");
    core_.setBusy(BusySetter::ordinary, true);
    const bool deleted = co_await finishDeletion(core_.services().deleteAccount(
        deviceDescriptor(), *email, std::move(password), std::move(code)));
    co_return deleted;
}

QCoro::Task<bool> ProviderAccount::deleteUsernameAccount(std::string password) {
    const std::optional<std::string> username = provider_.username();
    if (!username || username->empty())
        co_return fail("Username not found");
    core_.setBusy(BusySetter::ordinary, true);
    const bool deleted = co_await finishDeletion(
        core_.services().deleteUsernameAccount(deviceDescriptor(), *username, std::move(password)));
    co_return deleted;
}

QCoro::Task<bool> ProviderAccount::finishDeletion(QCoro::Task<ResultMap> call) {
    backend::ApiResult<ResultMap> result =
        co_await core_.finishBusyCall<ResultMap>(std::move(call), BusySetter::ordinary);
    if (!result.ok)
        co_return fail(result.error.value_or(""));
    if (resultCode(*result.value) != 0)
        co_return fail(resultMessage(*result.value));
    endSession();
    core_.notify();
    co_return true;
}

// --- logout and the clean-up -----------------------------------------------------------------

QCoro::Task<ResultMap> ProviderAccount::logout(bool localOnly) {
    ResultMap answer = co_await core_.services().logout(localOnly);
    if (resultCode(answer) == 0) {
        endSession();
        core_.notify();
    }
    co_return answer;
}

void ProviderAccount::endSession() {
    resetState();
    if (backend::CacheStore* store = core_.cacheStore())
        store->clearUserData();
}

void ProviderAccount::resetState() {
    core_.clearSignedInState();

    AccountLists& lists = provider_.accountLists();
    lists.devices = Json::array();
    lists.orders = Json::array();
    lists.walletTransactions = Json::array();
    lists.orderStatusFilter = "all";
    lists.walletBalance = 0;

    CommunityState& community = provider_.communityState();
    community.referralRecords = Json::array();
    community.commissionHistory = Json::array();
    community.notices = Json::array();
    community.downlineData = Json::object();
    community.commissionStats = Json::object();
    community.referralCode.clear();
    community.unreadNoticeCount = 0;
    community.noticesLoading = false;

    provider_.catalogArea().clearCatalog();
    provider_.zonesArea().clearServers();
    provider_.membershipArea().reset();
}

} // namespace corvalin::api
