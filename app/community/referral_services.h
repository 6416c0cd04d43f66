#pragma once

// What the referral screen and the share sheet need of the app: the provider's referral
// getters and loads, the bonus claim, and the share, gallery and URL-opening plug-ins. The
// app's `ApiProvider` serves it through `ApiReferralServices`; tests, the snapshot tool and
// the benchmark put a scripted one in the provider's place or beside it.

#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvalin::platform {
class Gallery;
class ShareFacility;
class UrlLauncher;
} // namespace corvalin::platform

namespace corvalin::community {

using LevelCounts = std::map<std::int64_t, std::int64_t>;

class ReferralServices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ReferralServices() override;

    virtual bool isAuthenticated() const = 0;
    virtual bool isLoading() const = 0;
    // The fetched code, else the user's own, else "..." while busy, else "".
    virtual std::string referralCode() const = 0;
    // The signed-in user's map, or null.
    virtual Json user() const = 0;
    virtual const Json& referralRecords() const = 0;
    virtual std::int64_t referralTier() const = 0;
    virtual const Json& referralTiers() const = 0;
    virtual std::int64_t referralTierCount() const = 0;
    virtual std::optional<std::int64_t> commissionRatePercent() const = 0;
    virtual const Json& commissionStats() const = 0;
    virtual const Json& commissionHistory() const = 0;
    virtual const Json& downlineData() const = 0;
    virtual LevelCounts downlineCountsByLevel() const = 0;
    virtual LevelCounts downlineCountsInPeriod() const = 0;
    // The short-link domains (a list of texts, or of maps with a "domain" text).
    virtual Json referralDomains() const = 0;
    virtual const Json& bonuses() const = 0;

    // The provider's loads never throw; they keep their old data on failure.
    virtual QCoro::Task<> loadReferralCode() = 0;
    virtual QCoro::Task<> loadReferralDomains() = 0;
    virtual QCoro::Task<> loadReferralRules() = 0;
    virtual QCoro::Task<> loadDownline() = 0;
    virtual QCoro::Task<> loadCommissionHistory(bool forceRefresh) = 0;
    virtual QCoro::Task<bool> claimBonus(std::string name) = 0;

    // The platform's plug-ins; their calls throw when the platform refuses.
    virtual platform::ShareFacility& shareFacility() = 0;
    virtual platform::Gallery& gallery() = 0;
    virtual platform::UrlLauncher& urlLauncher() = 0;

signals:
    // After every change of what the getters answer.
    void changed();
};

// The services above the place: the provider layer's ApiProvider seen through them, or
// services the layer holds in its place or as the provider's child. None without a provider.
ReferralServices* findReferralServices(const QObject* place);

} // namespace corvalin::community
