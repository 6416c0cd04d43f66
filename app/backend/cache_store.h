#pragma once

#include "backend/app_settings_cache.h"
#include "backend/service_data_cache.h"
#include "platform/one_shot.h"

#include <QObject>

#include <QCoroTask>

#include <memory>

namespace corvalin::platform {
class PreferencesStore;
class SecretProtector;
} // namespace corvalin::platform

namespace corvalin::backend {

class ApiClient;

// The app-wide store of cached service data and user settings, each mirrored under its
// preference key. Loading starts right after construction; `ready()` tells when it ended.
// Reading never fails: what cannot be read is absent. The tunnel configuration is stored
// only in the protected form.
//
// It is a facade over two parts with signals of their own: `settings()` (theme, language,
// route mode, device; `AppSettingsCache::changed`) and `serviceData()` (connection,
// membership, shop, support and referral data, one signal each). A screen connects to the
// signal of what it shows; `changed()` still follows every change for whoever shows all.
class CacheStore : public QObject {
    Q_OBJECT

public:
    CacheStore(platform::PreferencesStore& preferences, platform::SecretProtector& secrets,
               ApiClient& apiClient, platform::Timers& timers,
               CacheStoreEnvironment environment = {}, QObject* parent = nullptr);
    ~CacheStore() override;

    AppSettingsCache& settings() { return *settings_; }
    ServiceDataCache& serviceData() { return *serviceData_; }

    // --- loading ---------------------------------------------------------------------------
    QCoro::Task<> ready();
    bool isReady() const { return readyShot_->isCompleted(); }
    // The loaders; started by the constructor through the event loop.
    void loadAll();
    static Json unknownDevice() { return AppSettingsCache::unknownDevice(); }

    // --- settings --------------------------------------------------------------------------
    ThemeMode themeMode() const { return settings_->themeMode(); }
    bool hasThemePreference() const { return settings_->hasThemePreference(); }
    void setThemeMode(ThemeMode mode) { settings_->setThemeMode(mode); }
    void toggleTheme() { settings_->toggleTheme(); }
    bool isDarkMode(bool platformIsDark) const { return settings_->isDarkMode(platformIsDark); }
    const std::optional<LocaleId>& appLanguage() const { return settings_->appLanguage(); }
    void setAppLanguage(const std::optional<std::string>& tag) { settings_->setAppLanguage(tag); }
    std::string currentLocaleTag() const { return settings_->currentLocaleTag(); }
    bool routeModeGlobal() const { return settings_->routeModeGlobal(); }
    void setRouteModeGlobal(bool global) { settings_->setRouteModeGlobal(global); }
    const std::string& appVersion() const { return settings_->appVersion(); }
    std::string appVersionLabel() const { return settings_->appVersionLabel(); }
    const Json& deviceInfo() const { return settings_->deviceInfo(); }
    bool showServiceLogs() const { return settings_->showServiceLogs(); }
    int serviceLogTapCount() const { return settings_->serviceLogTapCount(); }
    void registerServiceLogTap() { settings_->registerServiceLogTap(); }

    // --- service data ----------------------------------------------------------------------
    const std::optional<std::string>& encodedConfig() const { return data().encodedConfig(); }
    const std::optional<platform::WallMillis>& encodedConfigSavedAt() const {
        return data().encodedConfigSavedAt();
    }
    bool saveEncodedConfig(const std::string& encoded) {
        return serviceData_->saveEncodedConfig(encoded);
    }
    const std::optional<std::string>& selectedZone() const { return data().selectedZone(); }
    bool setSelectedZone(const std::optional<std::string>& zone) {
        return serviceData_->setSelectedZone(zone);
    }
    const std::optional<Json>& membership() const { return data().membership(); }
    const std::optional<std::string>& membershipExpiry() const { return data().membershipExpiry(); }
    bool saveMembership(const Json& membership) { return serviceData_->saveMembership(membership); }
    bool clearMembership() { return serviceData_->clearMembership(); }
    bool hasCachedMembership() const { return data().membership().has_value(); }
    bool isMembershipExpired() const { return data().isMembershipExpired(); }

    const std::optional<Json>& serverList() const { return data().serverList(); }
    const std::optional<Json>& products() const { return data().products(); }
    const std::optional<Json>& bonuses() const { return data().bonuses(); }
    const std::optional<Json>& supportTickets() const { return data().supportTickets(); }
    const std::optional<Json>& commissionHistory() const { return data().commissionHistory(); }
    const std::optional<Json>& referralStats() const { return data().referralStats(); }
    const std::optional<Json>& downline() const { return data().downline(); }
    const std::optional<Json>& commissionStats() const { return data().commissionStats(); }
    const std::optional<Json>& referralRules() const { return data().referralRules(); }
    bool saveServerList(const Json& list) { return serviceData_->saveServerList(list); }
    bool saveProducts(const Json& list) { return serviceData_->saveProducts(list); }
    bool saveBonuses(const Json& list) { return serviceData_->saveBonuses(list); }
    bool saveSupportTickets(const Json& list) { return serviceData_->saveSupportTickets(list); }
    bool saveCommissionHistory(const Json& list) {
        return serviceData_->saveCommissionHistory(list);
    }
    bool saveReferralStats(const Json& map) { return serviceData_->saveReferralStats(map); }
    bool saveDownline(const Json& map) { return serviceData_->saveDownline(map); }
    bool saveCommissionStats(const Json& map) { return serviceData_->saveCommissionStats(map); }
    bool saveReferralRules(const Json& map) { return serviceData_->saveReferralRules(map); }

    void markTicketSeen(const std::string& ticketId, const std::string& timeText) {
        serviceData_->markTicketSeen(ticketId, timeText);
    }
    std::map<std::string, std::string> ticketSeenTimes() const { return data().ticketSeenTimes(); }

    bool saveLegalDocuments(const Json& documents) {
        return serviceData_->saveLegalDocuments(documents);
    }
    std::optional<Json> loadLegalDocuments() const { return data().loadLegalDocuments(); }
    static bool isLegalDocumentIncomplete(const Json& document) {
        return ServiceDataCache::isLegalDocumentIncomplete(document);
    }

    // Sign-out and account deletion: drops the user's service data (the referral and
    // commission caches and the ticket seen times too; not the settings) and hides the
    // service-log switch again.
    void clearUserData();

signals:
    // Any change of either part.
    void changed();

private:
    const ServiceDataCache& data() const { return *serviceData_; }

    std::shared_ptr<platform::OneShot<bool>> readyShot_;
    AppSettingsCache* settings_;    // child
    ServiceDataCache* serviceData_; // child
    platform::PreferencesStore& preferences_;
};

} // namespace corvalin::backend
