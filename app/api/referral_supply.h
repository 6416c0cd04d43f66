#pragma once

#include "api/provider_core.h"
#include "api/provider_lists.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <string>

namespace corvalin::api {

// The provider's referral operations: the referral code and tier, the downline tree, the
// commission statistics and history. Every kind shows the cache store's copy first and is
// then refreshed; failure codes keep the old values, only time-outs, thrown errors and the
// referral code's own checks reach the last error.
class ReferralSupply {
public:
    ReferralSupply(ProviderCore& core, CommunityState& community)
        : core_(core), community_(community) {}

    QCoro::Task<> loadReferralCode();
    QCoro::Task<> loadReferralStats();
    QCoro::Task<> loadDownline();
    QCoro::Task<> loadCommissionHistory(bool force = false);

    // The held code, else the user's own, else "..." while busy, else "".
    std::string referralCode() const;
    // Level (0 = the first in the service's order) to the number of its members.
    std::map<std::int64_t, std::int64_t> downlineCountsByLevel() const;
    // Level to the number of its members who joined in the current month (UTC).
    std::map<std::int64_t, std::int64_t> downlineCountsInPeriod() const;

private:
    QCoro::Task<bool> fetchReferralCode();
    QCoro::Task<bool> fetchReferralStats();
    QCoro::Task<bool> fetchDownline();
    QCoro::Task<bool> fetchCommissions(bool force);
    std::optional<std::string> userReferralCode() const;

    ProviderCore& core_;
    CommunityState& community_;
};

} // namespace corvalin::api
