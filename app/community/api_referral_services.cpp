#include "community/api_referral_services.h"

#include "api/api_provider.h"
#include "platform/engine_bindings.h"
#include "platform/gallery.h"
#include "platform/share_facility.h"
#include "platform/url_launcher.h"
#include "shell/app_providers.h"

namespace corvalin::community {
namespace {

// Stand-ins for the plug-ins when no engine is bound (a part shown alone): every call fails
// the way a refusing platform would, so the caller shows its own message.
[[noreturn]] void refuse(const char* what) {
    throw platform::PlatformCallError("unavailable",
                                      std::string("No ") + what + " outside the app");
}

class UnboundShare final : public platform::ShareFacility {
public:
    QCoro::Task<platform::ShareResult> share(platform::ShareRequest) override {
        refuse("share facility");
        co_return platform::ShareResult::Unavailable;
    }
};

class UnboundGallery final : public platform::Gallery {
public:
    QCoro::Task<bool> hasAccess() override { co_return false; }
    QCoro::Task<bool> requestAccess() override { co_return false; }
    QCoro::Task<std::string> saveImage(std::vector<std::uint8_t>, std::string,
                                       std::string) override {
        refuse("picture gallery");
        co_return std::string();
    }
};

class UnboundUrlLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override {
        refuse("URL opener");
        co_return false;
    }
};

} // namespace

struct ApiReferralServices::Plugins {
    std::unique_ptr<platform::ShareFacility> share;
    std::unique_ptr<platform::Gallery> gallery;
    std::unique_ptr<platform::UrlLauncher> urlLauncher;
};

ApiReferralServices::ApiReferralServices(api::ApiProvider& provider, QObject* parent)
    : ReferralServices(parent), provider_(provider) {
    connect(&provider, &api::ApiProvider::changed, this, &ReferralServices::changed);
}

ApiReferralServices::~ApiReferralServices() = default;

bool ApiReferralServices::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ApiReferralServices::isLoading() const {
    return provider_.isLoading();
}
std::string ApiReferralServices::referralCode() const {
    return provider_.referralCode();
}
Json ApiReferralServices::user() const {
    const auto& user = provider_.user();
    return user ? *user : Json();
}
const Json& ApiReferralServices::referralRecords() const {
    return provider_.referralRecords();
}
std::int64_t ApiReferralServices::referralTier() const {
    return provider_.referralTier();
}
const Json& ApiReferralServices::referralTiers() const {
    return provider_.referralTiers();
}
std::int64_t ApiReferralServices::referralTierCount() const {
    return provider_.referralTierCount();
}
std::optional<std::int64_t> ApiReferralServices::commissionRatePercent() const {
    return provider_.commissionRatePercent();
}
const Json& ApiReferralServices::commissionStats() const {
    return provider_.commissionStats();
}
const Json& ApiReferralServices::commissionHistory() const {
    return provider_.commissionHistory();
}
const Json& ApiReferralServices::downlineData() const {
    return provider_.downlineData();
}
LevelCounts ApiReferralServices::downlineCountsByLevel() const {
    return provider_.downlineCountsByLevel();
}
LevelCounts ApiReferralServices::downlineCountsInPeriod() const {
    return provider_.downlineCountsInPeriod();
}
Json ApiReferralServices::referralDomains() const {
    Json list = Json::array();
    for (const std::string& domain : provider_.referralDomains())
        list.push_back(domain);
    return list;
}
const Json& ApiReferralServices::bonuses() const {
    return provider_.bonuses();
}

QCoro::Task<> ApiReferralServices::loadReferralCode() {
    return provider_.loadReferralCode();
}
QCoro::Task<> ApiReferralServices::loadReferralDomains() {
    return provider_.loadReferralDomains();
}
QCoro::Task<> ApiReferralServices::loadReferralRules() {
    return provider_.loadReferralRules();
}
QCoro::Task<> ApiReferralServices::loadDownline() {
    return provider_.loadDownline();
}
QCoro::Task<> ApiReferralServices::loadCommissionHistory(bool forceRefresh) {
    return provider_.loadCommissionHistory(forceRefresh);
}
QCoro::Task<bool> ApiReferralServices::claimBonus(std::string name) {
    return provider_.claimBonus(std::move(name));
}

ApiReferralServices::Plugins& ApiReferralServices::plugins() {
    if (!plugins_) {
        plugins_ = std::make_unique<Plugins>();
        if (platform::engineBound()) {
            plugins_->share =
                std::make_unique<platform::ChannelShareFacility>(platform::appMessenger(), this);
            plugins_->gallery =
                std::make_unique<platform::ChannelGallery>(platform::appMessenger(), this);
            plugins_->urlLauncher =
                std::make_unique<platform::ChannelUrlLauncher>(platform::appMessenger(), this);
        } else {
            plugins_->share = std::make_unique<UnboundShare>();
            plugins_->gallery = std::make_unique<UnboundGallery>();
            plugins_->urlLauncher = std::make_unique<UnboundUrlLauncher>();
        }
    }
    return *plugins_;
}

platform::ShareFacility& ApiReferralServices::shareFacility() {
    return *plugins().share;
}
platform::Gallery& ApiReferralServices::gallery() {
    return *plugins().gallery;
}
platform::UrlLauncher& ApiReferralServices::urlLauncher() {
    return *plugins().urlLauncher;
}

ReferralServices* findReferralServices(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    if (auto* services = qobject_cast<ReferralServices*>(provider))
        return services;
    if (auto* services =
            provider->findChild<ReferralServices*>(QString(), Qt::FindDirectChildrenOnly))
        return services;
    // The ApiProvider's view lives as its child, made at the first lookup.
    if (auto* api = qobject_cast<api::ApiProvider*>(provider))
        return new ApiReferralServices(*api, api);
    return nullptr;
}

} // namespace corvalin::community
