#pragma once

#include "api/provider_core.h"
#include "api/remaining_time_text.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

// The signed-in user's membership, the traffic quota the service counts for it, and the
// encoded tunnel configuration (kept in the cache store for 24 hours).
class MembershipSupply {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::hours kConfigLifetime{24};
    static constexpr std::chrono::seconds kEndpointWaitLimit{4};

    explicit MembershipSupply(ProviderCore& core) : core_(core) {}

    QCoro::Task<> refreshMembership();
    // Applies a membership map from the service. Throws backend::FormatException for an end
    // time that does not read as a time and backend::AppException for a usage member of the
    // wrong kind; the fields set before stay set. Does not notify.
    void applyMembership(const Json& data);
    // From the cache store, without a request; does not notify.
    void restoreCachedMembership();

    QCoro::Task<std::optional<std::string>> fetchTunnelConfig(bool useCache = true,
                                                              bool forceRefresh = false);
    QCoro::Task<std::optional<std::string>> refreshTunnelConfig();
    // The stored configuration while fresh, else a new one, else the stored one even when old.
    QCoro::Task<std::optional<std::string>> getTunnelConfig();
    QCoro::Task<> storeTunnelConfig(std::string encoded);

    bool isCountryRestricted(const std::string& country) const;
    // Stale: empty, no save time, or more than 24 hours old (a future save time is fresh).
    bool isStoredConfigStale() const;

    // --- getters ---------------------------------------------------------------------------
    const std::optional<Json>& membership() const { return membership_; }
    const std::optional<platform::WallMillis>& membershipExpiry() const {
        return membershipExpiry_;
    }
    std::optional<std::string> membershipExpiresAt() const;
    bool isMembershipExpired() const;
    bool isCachedMembershipExpired() const;
    std::string membershipRemainingText(const RemainingTimeMessages& messages) const;
    std::int64_t trafficMonthBytes() const { return trafficMonthBytes_; }
    std::int64_t trafficCapBytes() const { return trafficCapBytes_; }
    std::int64_t trafficUsedGb() const { return trafficMonthBytes_ / 1'000'000'000; }
    std::int64_t trafficCapGb() const { return trafficCapBytes_ / 1'000'000'000; }
    bool trafficWarning() const { return trafficWarning_; }
    bool overQuota() const { return overQuota_; }
    const std::vector<std::string>& allowedCountries() const { return allowedCountries_; }
    const std::string& trafficResetsAt() const { return trafficResetsAt_; }

    // Sign-out: membership and traffic back to none.
    void reset();

private:
    // Sets the six traffic fields from a usage map (or none); answers the earlier over-quota.
    bool applyUsage(const Json* usage);
    Json usageJson() const;
    void clearMembership(bool touchUser);
    // Started without waiting; it never throws.
    void startConfigRefresh();

    ProviderCore& core_;
    std::optional<Json> membership_;
    std::optional<platform::WallMillis> membershipExpiry_;
    std::int64_t trafficMonthBytes_ = 0;
    std::int64_t trafficCapBytes_ = 0;
    bool trafficWarning_ = false;
    bool overQuota_ = false;
    std::vector<std::string> allowedCountries_;
    std::string trafficResetsAt_;
};

// An end time as the service writes it, read as UTC when it carries no zone; none when it
// does not read as a time.
std::optional<platform::WallMillis> parseUtcEndTime(std::string text);

} // namespace corvalin::api
