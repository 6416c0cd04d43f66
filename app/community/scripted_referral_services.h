#pragma once

// Referral services that answer from their public members and record every load, with fake
// plug-ins: what tests drive the referral screen and the share sheet with, and what the
// snapshot tool and the benchmark show.

#include "community/referral_services.h"
#include "platform/gallery.h"
#include "platform/share_facility.h"
#include "platform/url_launcher.h"

#include <functional>
#include <string>
#include <vector>

namespace corvalin::community {

class ScriptedReferralServices final : public ReferralServices {
    Q_OBJECT

public:
    using ReferralServices::ReferralServices;

    bool isAuthenticated() const override { return signedIn; }
    bool isLoading() const override { return loading; }
    std::string referralCode() const override { return code; }
    Json user() const override { return userMap; }
    const Json& referralRecords() const override { return records; }
    std::int64_t referralTier() const override { return tier; }
    const Json& referralTiers() const override { return tiers; }
    std::int64_t referralTierCount() const override {
        return tiers.is_array() ? static_cast<std::int64_t>(tiers.size()) : 0;
    }
    std::optional<std::int64_t> commissionRatePercent() const override { return ratePercent; }
    const Json& commissionStats() const override { return stats; }
    const Json& commissionHistory() const override { return history; }
    const Json& downlineData() const override { return downline; }
    LevelCounts downlineCountsByLevel() const override;
    LevelCounts downlineCountsInPeriod() const override { return countsInPeriod; }
    Json referralDomains() const override { return domains; }
    const Json& bonuses() const override { return bonusList; }

    QCoro::Task<> loadReferralCode() override;
    QCoro::Task<> loadReferralDomains() override;
    QCoro::Task<> loadReferralRules() override;
    QCoro::Task<> loadDownline() override;
    QCoro::Task<> loadCommissionHistory(bool forceRefresh) override;
    QCoro::Task<bool> claimBonus(std::string name) override;

    platform::ShareFacility& shareFacility() override { return share; }
    platform::Gallery& gallery() override { return galleryFake; }
    platform::UrlLauncher& urlLauncher() override { return launcher; }

    // How often a load ran ("loadCommissionHistory(force)" for a forced one).
    int callCount(const std::string& call) const;
    // A sample member: a code, two short-link domains, five tiers, three downline levels,
    // a commission history and the refer bonus.
    static void fillSample(ScriptedReferralServices& services);
    // A large account for the benchmark: `members` downline members over five levels and
    // `records` commission records.
    static void fillLarge(ScriptedReferralServices& services, int members, int records);

    bool signedIn = true;
    bool loading = false;
    std::string code;
    Json userMap = Json::object();
    Json records = Json::array();
    std::int64_t tier = 1;
    Json tiers = Json::array();
    std::optional<std::int64_t> ratePercent;
    Json stats = Json::object();
    Json history = Json::array();
    Json downline = Json::object();
    LevelCounts countsInPeriod;
    Json domains = Json::array();
    Json bonusList = Json::array();
    bool claimAnswer = true;
    std::vector<std::string> calls;
    std::vector<std::string> claimed;
    // Runs inside each load before it records itself (a test's change of state).
    std::function<void(const std::string& call)> onLoad;

    platform::FakeShareFacility share;
    platform::FakeGallery galleryFake;
    platform::RecordingUrlLauncher launcher;

private:
    void record(const std::string& call);
};

} // namespace corvalin::community
