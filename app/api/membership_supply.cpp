#include "api/membership_supply.h"

#include "api/catalog_records.h"
#include "api/endpoint_groups_shop.h"
#include "api/json_reading.h"
#include "backend/api_client.h"
#include "backend/api_errors.h"
#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

namespace corvalin::api {

std::optional<platform::WallMillis> parseUtcEndTime(std::string text) {
    if (text.empty() || text.back() != 'Z')
        text += 'Z';
    return backend::parseIsoTime(text);
}

// --- membership ------------------------------------------------------------------------------

QCoro::Task<> MembershipSupply::refreshMembership() {
    auto call = [](MembershipSupply* self) -> QCoro::Task<bool> {
        if (!self->core_.session().token())
            co_return true;
        ResultMap answer = co_await self->core_.services().getMembershipInfo();
        const Json& data = resultData(answer);
        if (resultCode(answer) == 0 && data.is_object()) {
            if (!presentMember(data, "status")) {
                self->clearMembership(false);
                co_return true;
            }
            self->applyMembership(data);
            co_return true;
        }
        self->clearMembership(true);
        co_return true;
    };
    backend::ApiResult<bool> result =
        co_await core_.runApiCallWithBusyFlag<bool>(call(this), {}, BusySetter::membership, false);
    if (!result.ok) {
        restoreCachedMembership();
        core_.notify();
    }
}

void MembershipSupply::clearMembership(bool touchUser) {
    membership_.reset();
    membershipExpiry_.reset();
    applyUsage(nullptr);
    if (touchUser && core_.user()) {
        (*core_.user())["is_membership"] = false;
        (*core_.user())["expired_at"] = "";
    }
    if (backend::CacheStore* store = core_.cacheStore())
        store->clearMembership();
}

bool MembershipSupply::applyUsage(const Json* usage) {
    const bool earlier = overQuota_;
    if (!usage) {
        trafficMonthBytes_ = 0;
        trafficCapBytes_ = 0;
        trafficWarning_ = false;
        overQuota_ = false;
        allowedCountries_.clear();
        trafficResetsAt_.clear();
        return earlier;
    }
    const MemberReader r(*usage, "usage");
    trafficMonthBytes_ = r.integerPart("month_bytes");
    trafficCapBytes_ = r.integerPart("cap_bytes");
    trafficWarning_ = r.boolean("show_warning");
    overQuota_ = r.boolean("over_quota");
    allowedCountries_.clear();
    if (const Json* countries = presentMember(*usage, "allowed_countries");
        countries && countries->is_array()) {
        for (const Json& entry : *countries)
            allowedCountries_.push_back(textForm(entry));
    }
    trafficResetsAt_ = r.textForm("resets_at");
    return earlier;
}

Json MembershipSupply::usageJson() const {
    Json usage = Json::object();
    usage["month_bytes"] = trafficMonthBytes_;
    usage["cap_bytes"] = trafficCapBytes_;
    usage["show_warning"] = trafficWarning_;
    usage["over_quota"] = overQuota_;
    usage["allowed_countries"] = allowedCountries_;
    usage["resets_at"] = trafficResetsAt_;
    return usage;
}

void MembershipSupply::applyMembership(const Json& data) {
    const MemberReader r(requireObject(data, "membership"), "membership");
    const std::optional<std::string> status = r.optionalText("status");
    const std::string expiredAt = r.textForm("expired_at");
    const std::optional<std::string> updatedAt = r.optionalTextForm("updated_at");
    const bool paid = r.boolean("paid");
    const Json* usage = presentMember(data, "usage");
    if (usage && !usage->is_object())
        usage = nullptr;

    const bool wasOverQuota = overQuota_;
    applyUsage(usage);

    if (status) {
        Json m = Json::object();
        m["id"] = data.contains("id") ? data["id"] : Json();
        m["status"] = *status;
        m["expired_at"] = expiredAt;
        m["created_at"] = data.contains("created_at") ? data["created_at"] : Json();
        m["updated_at"] = updatedAt.value_or("");
        m["paid"] = paid;
        m["usage"] = usageJson();
        // The shop shows the service's own label of the status.
        if (const Json* label = presentMember(data, "status_label"))
            m["status_label"] = *label;
        membership_ = m;

        if (expiredAt.empty()) {
            membershipExpiry_.reset();
        } else {
            auto end = parseUtcEndTime(expiredAt);
            if (!end)
                throw backend::FormatException("Invalid date format: " + expiredAt);
            membershipExpiry_ = end;
        }
        if (const UserMap& user = core_.user()) {
            (*user)["is_membership"] = *status == "active";
            (*user)["expired_at"] = expiredAt;
        }
        if (backend::CacheStore* store = core_.cacheStore())
            store->saveMembership(m);
    }

    if (!wasOverQuota && overQuota_) {
        const std::optional<std::string> tunnel = core_.tunnelStatus();
        if (!tunnel || !tunnelIsRunning(*tunnel)) {
            startConfigRefresh();
        } else {
            platform::log::warn(platform::log::apiProvider(),
                                "over-quota config refresh skipped: tunnel is ", *tunnel);
            core_.pendingConfigRefresh = true;
        }
    }
}

void MembershipSupply::startConfigRefresh() {
    platform::launch(core_.owner(), refreshTunnelConfig());
}

void MembershipSupply::restoreCachedMembership() {
    backend::CacheStore* store = core_.cacheStore();
    if (!store || !store->membership() || !store->membership()->is_object())
        return;
    Json m = *store->membership();
    const std::string expiry = store->membershipExpiry().value_or("");
    if (!expiry.empty())
        m["expired_at"] = expiry;
    membership_ = m;
    const Json* usage = presentMember(m, "usage");
    try {
        applyUsage(usage && usage->is_object() ? usage : nullptr);
    } catch (...) {
        applyUsage(nullptr); // a damaged stored usage counts as none
    }
    if (expiry.empty())
        return;
    const auto end = parseUtcEndTime(expiry);
    if (!end)
        return;
    const platform::WallMillis now = platform::wallMillis(core_.timers().wallNow());
    if (now < *end)
        membershipExpiry_ = end;
    if (const UserMap& user = core_.user()) {
        const Json* status = presentMember(m, "status");
        (*user)["is_membership"] = status && *status == "active" && now < *end;
        (*user)["expired_at"] = expiry;
    }
}

void MembershipSupply::reset() {
    membership_.reset();
    membershipExpiry_.reset();
    applyUsage(nullptr);
}

// --- getters -------------------------------------------------------------------------------

std::optional<std::string> MembershipSupply::membershipExpiresAt() const {
    if (const UserMap& user = core_.user()) {
        if (const Json* text = presentMember(*user, "expired_at"))
            return textForm(*text);
    }
    if (membershipExpiry_) {
        // The end was read with four year digits: far inside the microseconds of a record time.
        const auto micros =
            std::chrono::time_point_cast<std::chrono::microseconds>(*membershipExpiry_);
        return writeTime(utcFromMicros(micros));
    }
    return std::nullopt;
}

bool MembershipSupply::isMembershipExpired() const {
    const std::optional<std::string> text = membershipExpiresAt();
    if (!text || text->empty())
        return true;
    // Without a zone the text is a local time here.
    const auto end = backend::parseIsoTime(*text);
    return !end || platform::wallMillis(core_.timers().wallNow()) > *end;
}

bool MembershipSupply::isCachedMembershipExpired() const {
    backend::CacheStore* store = core_.cacheStore();
    return !store || store->isMembershipExpired();
}

std::string MembershipSupply::membershipRemainingText(const RemainingTimeMessages& messages) const {
    Membership record;
    if (membership_) {
        try {
            record = Membership::fromJson(*membership_);
        } catch (...) {
        }
    }
    if (const auto at = membershipExpiresAt())
        record.expiredAt = *at;
    const ScopedRecordClock clock(core_.timers());
    try {
        return api::membershipRemainingText(record, messages);
    } catch (...) {
        return messages.minutesRemaining(0);
    }
}

bool MembershipSupply::isCountryRestricted(const std::string& country) const {
    if (!overQuota_ || country.empty() || allowedCountries_.empty())
        return false;
    return std::find(allowedCountries_.begin(), allowedCountries_.end(), country) ==
           allowedCountries_.end();
}

// --- tunnel configuration ------------------------------------------------------------------

bool MembershipSupply::isStoredConfigStale() const {
    backend::CacheStore* store = core_.cacheStore();
    if (!store || !store->encodedConfig() || store->encodedConfig()->empty() ||
        !store->encodedConfigSavedAt())
        return true;
    // Compared, not subtracted: a stored time far in the past cannot overflow.
    return *store->encodedConfigSavedAt() <
           platform::wallMillis(core_.timers().wallNow()) - kConfigLifetime;
}

QCoro::Task<std::optional<std::string>> MembershipSupply::fetchTunnelConfig(bool useCache,
                                                                            bool forceRefresh) {
    ServiceSession& session = core_.session();
    if (!session.token())
        co_return std::nullopt;
    try {
        backend::ApiClient& client = session.apiClient();
        if (!client.hasEndpoint()) {
            backend::CacheStore* store = core_.cacheStore();
            const bool storedUsable = store && store->encodedConfig() &&
                                      !store->encodedConfig()->empty() && useCache && !forceRefresh;
            if (storedUsable) {
                // The caller has a stored configuration to fall back on: do not keep it long.
                const bool ended = co_await platform::waitAtMost(core_.timers(), kEndpointWaitLimit,
                                                                 session.forceSessionRefresh());
                if (!ended || !client.hasEndpoint())
                    co_return std::nullopt;
            } else {
                co_await session.forceSessionRefresh();
            }
        }
        client.setToken(session.token());
        client.installRoomId();
        Response<std::string> reply = co_await MembershipApi(client).fetchConfig();
        if (reply.code != 0 || !reply.data || reply.data->empty())
            co_return std::nullopt;
        const std::string encoded = *reply.data;
        if (backend::CacheStore* store = core_.cacheStore(); store && useCache) {
            store->saveEncodedConfig(encoded);
            core_.pendingConfigRefresh = false;
        }
        if (const UserMap& user = core_.user())
            (*user)["encoded_config"] = encoded;
        core_.notify();
        co_return encoded;
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error fetching config: ", currentErrorText());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::string>> MembershipSupply::refreshTunnelConfig() {
    co_return co_await fetchTunnelConfig(true, true);
}

QCoro::Task<std::optional<std::string>> MembershipSupply::getTunnelConfig() {
    backend::CacheStore* store = core_.cacheStore();
    const std::optional<std::string> stored = store ? store->encodedConfig() : std::nullopt;
    const bool running = tunnelIsRunning(core_.tunnelStatus().value_or(""));
    const bool needFetch =
        !store || isStoredConfigStale() || (core_.pendingConfigRefresh && !running);
    const bool haveStored = stored && !stored->empty();
    if (haveStored && !needFetch)
        co_return stored;
    std::optional<std::string> fetched = co_await fetchTunnelConfig();
    if (fetched && !fetched->empty())
        co_return fetched;
    if (haveStored)
        co_return stored;
    co_return std::nullopt;
}

QCoro::Task<> MembershipSupply::storeTunnelConfig(std::string encoded) {
    if (backend::CacheStore* store = core_.cacheStore())
        store->saveEncodedConfig(encoded);
    if (const UserMap& user = core_.user())
        (*user)["encoded_config"] = encoded;
    core_.notify();
    co_return;
}

} // namespace corvalin::api
