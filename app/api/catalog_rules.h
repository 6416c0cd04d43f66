#pragma once

#include "api/membership_supply.h"
#include "api/provider_core.h"
#include "platform/one_shot.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

// The shop catalog (products and bonus offers, the bonus claim), the service's rules (price
// tables, referral tiers, payout rules, the server-count offset) and the referral domains.
class CatalogRules {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::seconds kCatalogWindow{300};
    static constexpr std::size_t kMaxTiers = 5;
    static constexpr std::int64_t kDefaultServerCountOffset = 50;

    // `commissionStats` is the referral area's field that the rule load also fills.
    CatalogRules(ProviderCore& core, MembershipSupply& membership, Json& commissionStats)
        : core_(core), membership_(membership), commissionStats_(commissionStats) {}

    QCoro::Task<> loadBonuses(bool force = false);
    QCoro::Task<> loadCatalog(bool force = false);
    QCoro::Task<> refreshCatalog();
    QCoro::Task<bool> claimBonus(std::string name);
    QCoro::Task<> loadServiceRules();
    QCoro::Task<> loadReferralRules();
    QCoro::Task<> loadReferralDomains();

    const Json& products() const { return products_; }
    const Json& bonuses() const { return bonuses_; }
    bool bonusesLoading() const { return bonusesLoading_; }
    // The authenticated-data load hands over a bonus list it already has.
    void takeBonuses(Json list) {
        bonuses_ = std::move(list);
        bonusesLoading_ = false;
    }
    const Json& referralTiers() const { return referralTiers_; }
    std::int64_t referralTierCount() const {
        return static_cast<std::int64_t>(referralTiers_.size());
    }
    const std::vector<double>& commissionRates() const { return commissionRates_; }
    std::optional<std::int64_t> commissionRatePercent() const;
    const Json& serviceRules() const { return serviceRules_; }
    std::int64_t serverCountOffset() const { return serverCountOffset_; }
    const std::vector<std::string>& referralDomains() const { return referralDomains_; }
    const std::optional<Clock::time_point>& catalogLoadedAt() const { return catalogLoadedAt_; }

    // Sign-out empties the lists and rules the user may have seen and puts the server-count
    // offset back; the catalog window and the referral domains stay.
    void clearCatalog();

private:
    QCoro::Task<> loadProducts();
    QCoro::Task<> loadCatalogBonuses();
    // Throws with "API missing: <key>" when the rule lacks a required key.
    QCoro::Task<bool> fetchReferralRules();
    void applyCachedReferralRules(const Json& rules);

    ProviderCore& core_;
    MembershipSupply& membership_;
    Json& commissionStats_;
    Json products_ = Json::array();
    Json bonuses_ = Json::array();
    bool bonusesLoading_ = false;
    std::optional<Clock::time_point> catalogLoadedAt_;
    std::shared_ptr<platform::OneShot<bool>> catalogLoad_;
    Json referralTiers_ = Json::array();
    std::vector<double> commissionRates_;
    Json serviceRules_ = Json::object();
    std::int64_t serverCountOffset_ = kDefaultServerCountOffset;
    std::vector<std::string> referralDomains_;
};

// The bonus list inside a "data" value: a list, or a map's "bonuses" list; entries that are
// not maps become empty maps.
Json extractBonusList(const Json& data);
// One tier entry per default rate, at most five.
Json buildReferralTiers(const std::vector<double>& rates, const std::vector<std::int64_t>& members,
                        const std::vector<double>& revenues);
// The referral short-link domains of a rule.
std::vector<std::string> parseReferralDomains(const Json& rule);

} // namespace corvalin::api
