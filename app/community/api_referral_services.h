#pragma once

// The referral services over the app's ApiProvider and the host's plug-in channels: forwards
// every getter and load and relays the provider's `changed()`.

#include "community/referral_services.h"

#include <memory>

namespace corvalin::api {
class ApiProvider;
}

namespace corvalin::community {

class ApiReferralServices final : public ReferralServices {
    Q_OBJECT

public:
    explicit ApiReferralServices(api::ApiProvider& provider, QObject* parent = nullptr);
    ~ApiReferralServices() override;

    bool isAuthenticated() const override;
    bool isLoading() const override;
    std::string referralCode() const override;
    Json user() const override;
    const Json& referralRecords() const override;
    std::int64_t referralTier() const override;
    const Json& referralTiers() const override;
    std::int64_t referralTierCount() const override;
    std::optional<std::int64_t> commissionRatePercent() const override;
    const Json& commissionStats() const override;
    const Json& commissionHistory() const override;
    const Json& downlineData() const override;
    LevelCounts downlineCountsByLevel() const override;
    LevelCounts downlineCountsInPeriod() const override;
    Json referralDomains() const override;
    const Json& bonuses() const override;

    QCoro::Task<> loadReferralCode() override;
    QCoro::Task<> loadReferralDomains() override;
    QCoro::Task<> loadReferralRules() override;
    QCoro::Task<> loadDownline() override;
    QCoro::Task<> loadCommissionHistory(bool forceRefresh) override;
    QCoro::Task<bool> claimBonus(std::string name) override;

    platform::ShareFacility& shareFacility() override;
    platform::Gallery& gallery() override;
    platform::UrlLauncher& urlLauncher() override;

private:
    struct Plugins;
    Plugins& plugins();

    api::ApiProvider& provider_;
    std::unique_ptr<Plugins> plugins_;
};

} // namespace corvalin::community
