/*
 * Keeps the shared caches of the service layer and loads membership and bonuses together. A load
 * first drops caches left by another token, then answers from cache, or prepares the session and
 * sends both requests. Good replies are stored half by half, and older halves back up a rate limit
 * or an error. The loading flag makes concurrent callers wait for the running load.
 */
#include "api/endpoint_services.h"

#include "api/service_records.h"
#include "backend/api_client.h"
#include "backend/preference_keys.h"
#include "platform/one_shot.h"
#include "platform/preferences_store.h"

namespace corvalin::api {

using namespace std::chrono_literals;

EndpointServices::EndpointServices(ServiceSession& session)
    : session_(session), stamp_(session.timers()) {}

// loadAndSync runs both steps, syncOnly just the token sync, and none neither.
QCoro::Task<> EndpointServices::runSessionSteps(SessionSteps steps) {
    if (steps == SessionSteps::loadAndSync)
        co_await session_.ensureSessionLoaded();
    if (steps != SessionSteps::none)
        session_.syncClientToken();
}

void EndpointServices::clearUserCaches() {
    cachedAffiliateInfo_.reset();
    cachedDownline_.reset();
    cachedCommissionStats_.reset();
    cachedCommissionHistory_.reset();
    cachedMembershipPart_.reset();
    session_.cachedBonusStatusPart().reset();
    stamp_.clear();
    authDataLoaded_ = false;
}

void EndpointServices::dropCachesOnAccountChange() {
    const std::optional<std::string> token = session_.token();
    if (!token)
        return; // a lost token keeps the caches until logout clears them
    // Compares tokens, not accounts: data fetched under token A is cleared once B is seen. The
    // first token seen only becomes the owner and clears nothing.
    if (cacheOwnerToken_ && *cacheOwnerToken_ != *token)
        clearUserCaches();
    cacheOwnerToken_ = token;
}

void EndpointServices::storeBonusStatus(ResultMap part) {
    if (platform::PreferencesStore* prefs = session_.preferences())
        prefs->setString(backend::prefs::kUserBonusStatus, part.dump());
    // Must come after the dump above, since part is moved from here.
    session_.cachedBonusStatusPart() = std::move(part);
    bonusStatusAt_ = session_.timers().wallNow();
}

QCoro::Task<ResultMap> EndpointServices::loadAuthenticatedData(bool quick) {
    if (authDataLoading_) {
        while (authDataLoading_)
            co_await platform::sleepFor(session_.timers(), 50ms);
        co_return resultMap(0, "Already loading");
    }
    dropCachesOnAccountChange();
    // Both checks are needed. The stamp is shared with the cached referral and commission kinds,
    // so a fresh one alone does not show that membership and bonuses were loaded.
    if (authDataLoaded_ && stamp_.isFresh())
        co_return resultMap(0, "Using cached auth data");
    co_await runSessionSteps(SessionSteps::loadAndSync);
    if (!session_.token())
        co_return resultMap(401, "Not authenticated");

    authDataLoading_ = true;
    std::string failure;
    bool failed = false;
    try {
        backend::ApiClient& client = session_.apiClient();
        // Both tasks are created before either is awaited, so the two requests can overlap.
        auto membershipTask = requestMembershipJson(client, quick);
        auto bonusTask = requestBonusListJson(client, quick);
        Response<Json> membership = co_await std::move(membershipTask);
        Response<Json> bonuses = co_await std::move(bonusTask);

        // One limited reply is enough, provided at least one half is cached. The other reply is
        // then not stored, and a half that was never cached is answered as null.
        if ((isRateLimitedReply(membership) || isRateLimitedReply(bonuses)) &&
            (cachedMembershipPart_ || session_.cachedBonusStatusPart())) {
            Json data = Json::object();
            data["membership"] = cachedMembershipPart_ ? *cachedMembershipPart_ : Json();
            data["bonusStatus"] =
                session_.cachedBonusStatusPart() ? *session_.cachedBonusStatusPart() : Json();
            // Lowered on this early return too; otherwise waiting callers would poll forever.
            authDataLoading_ = false;
            co_return resultMap(429, kRateLimitedUsingCache, std::move(data));
        }
        if (membership.code == 0)
            cachedMembershipPart_ =
                resultMap(0, membership.message, membership.data ? *membership.data : Json());
        if (bonuses.code == 0) {
            Json status = Json::object();
            status["bonuses"] = bonuses.data ? *bonuses.data : Json::array();
            storeBonusStatus(resultMap(0, bonuses.message, std::move(status)));
        }
        // Each half is stored on its own, but only two successes renew the stamp. On a first load
        // with membership 0 and bonuses 500, membership is kept and authDataLoaded_ stays false,
        // so the next call sends both requests again.
        if (membership.code == 0 && bonuses.code == 0) {
            authDataLoaded_ = true;
            stamp_.stamp();
        }
    } catch (...) {
        failed = true;
        failure = currentErrorText();
    }
    authDataLoading_ = false;
    if (!failed)
        co_return resultMap(0, "Authenticated data loaded");
    const std::string prefix = "Failed to load authenticated data: ";
    if (!cachedMembershipPart_ && !session_.cachedBonusStatusPart())
        co_return resultMap(500, prefix + failure);
    Json data = Json::object();
    data["membership"] = cachedMembershipPart_ ? *cachedMembershipPart_ : Json();
    data["bonusStatus"] =
        session_.cachedBonusStatusPart() ? *session_.cachedBonusStatusPart() : Json();
    co_return resultMap(500, prefix + failure + kUsingCachedDataSuffix, std::move(data));
}

} // namespace corvalin::api
