#pragma once

#include "backend/locale_tag.h"
#include "platform/json.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
class SecretProtector;
} // namespace corvalin::platform

namespace corvalin::backend {

class ApiClient;

enum class ThemeMode { light, dark, system };
// "light", "dark" or "system".
std::string themeModeName(ThemeMode mode);

// Where the store's platform facts come from; each has a sensible default.
struct CacheStoreEnvironment {
    // The program's version text ("1.0.0").
    std::function<std::string()> appVersion;
    // The device descriptor; a throw gives the fixed "unknown device" map.
    std::function<Json()> deviceInfo;
    // The platform's current locale as a tag ("en_US").
    std::function<std::string()> platformLocaleTag;
};

// The app-wide store of cached service data and user settings, each mirrored under its
// preference key. Loading starts right after construction; `ready()` tells when it ended.
// Every change emits `changed()`. Reading never fails: what cannot be read is absent.
// The tunnel configuration is stored only in the protected form.
class CacheStore : public QObject {
    Q_OBJECT

public:
    CacheStore(platform::PreferencesStore& preferences, platform::SecretProtector& secrets,
               ApiClient& apiClient, platform::Timers& timers,
               CacheStoreEnvironment environment = {}, QObject* parent = nullptr);
    ~CacheStore() override;

    // --- loading ---------------------------------------------------------------------------
    QCoro::Task<> ready();
    bool isReady() const { return readyShot_->isCompleted(); }
    // The loaders; started by the constructor through the event loop.
    void loadAll();
    static Json unknownDevice();

    // --- settings --------------------------------------------------------------------------
    ThemeMode themeMode() const { return themeMode_; }
    bool hasThemePreference() const { return hasThemePreference_; }
    void setThemeMode(ThemeMode mode);
    void toggleTheme();
    bool isDarkMode(bool platformIsDark) const;
    const std::optional<LocaleId>& appLanguage() const { return appLanguage_; }
    void setAppLanguage(const std::optional<std::string>& tag);
    std::string currentLocaleTag() const;
    bool routeModeGlobal() const { return routeModeGlobal_; }
    void setRouteModeGlobal(bool global);
    const std::string& appVersion() const { return appVersion_; }
    std::string appVersionLabel() const;
    const Json& deviceInfo() const { return deviceInfo_; }
    bool showServiceLogs() const { return showServiceLogs_; }
    int serviceLogTapCount() const { return serviceLogTapCount_; }
    void registerServiceLogTap();

    // --- service data ----------------------------------------------------------------------
    const std::optional<std::string>& encodedConfig() const { return encodedConfig_; }
    const std::optional<std::chrono::system_clock::time_point>& encodedConfigSavedAt() const {
        return encodedConfigSavedAt_;
    }
    bool saveEncodedConfig(const std::string& encoded);
    const std::optional<std::string>& selectedZone() const { return selectedZone_; }
    bool setSelectedZone(const std::optional<std::string>& zone);
    const std::optional<Json>& membership() const { return membership_; }
    const std::optional<std::string>& membershipExpiry() const { return membershipExpiry_; }
    bool saveMembership(const Json& membership);
    bool clearMembership();
    bool hasCachedMembership() const { return membership_.has_value(); }
    bool isMembershipExpired() const;

    const std::optional<Json>& serverList() const { return serverList_; }
    const std::optional<Json>& products() const { return products_; }
    const std::optional<Json>& bonuses() const { return bonuses_; }
    const std::optional<Json>& supportTickets() const { return supportTickets_; }
    const std::optional<Json>& commissionHistory() const { return commissionHistory_; }
    const std::optional<Json>& referralStats() const { return referralStats_; }
    const std::optional<Json>& downline() const { return downline_; }
    const std::optional<Json>& commissionStats() const { return commissionStats_; }
    const std::optional<Json>& referralRules() const { return referralRules_; }
    bool saveServerList(const Json& list);
    bool saveProducts(const Json& list);
    bool saveBonuses(const Json& list);
    bool saveSupportTickets(const Json& list);
    bool saveCommissionHistory(const Json& list);
    bool saveReferralStats(const Json& map);
    bool saveDownline(const Json& map);
    bool saveCommissionStats(const Json& map);
    bool saveReferralRules(const Json& map);

    void markTicketSeen(const std::string& ticketId, const std::string& timeText);
    std::map<std::string, std::string> ticketSeenTimes() const { return ticketSeenTimes_; }

    bool saveLegalDocuments(const Json& documents);
    std::optional<Json> loadLegalDocuments() const;
    static bool isLegalDocumentIncomplete(const Json& document);

    // Sign-out and account deletion: drops the user's service data (not the settings, the
    // referral and commission caches or the ticket seen times).
    void clearUserData();

signals:
    void changed();

private:
    bool storeJson(const char* key, const Json& value);
    bool removeKeys(std::initializer_list<const char*> keys);
    bool saveList(std::optional<Json>& into, const char* key, const Json& list);
    bool saveMap(std::optional<Json>& into, const char* key, const Json& map);
    std::optional<Json> readJson(const char* key, bool wantArray, bool elementsMustBeObjects) const;

    platform::PreferencesStore& preferences_;
    platform::SecretProtector& secrets_;
    ApiClient& apiClient_;
    platform::Timers& timers_;
    CacheStoreEnvironment environment_;
    std::shared_ptr<platform::OneShot<bool>> readyShot_;

    ThemeMode themeMode_ = ThemeMode::system;
    bool hasThemePreference_ = false;
    std::optional<LocaleId> appLanguage_;
    std::string appVersion_;
    int serviceLogTapCount_ = 0;
    bool showServiceLogs_ = false;
    bool routeModeGlobal_ = false;
    platform::TimerHandle tapResetTimer_;
    Json deviceInfo_;
    std::optional<std::string> encodedConfig_;
    std::optional<std::chrono::system_clock::time_point> encodedConfigSavedAt_;
    std::optional<Json> serverList_;
    std::optional<std::string> selectedZone_;
    std::optional<std::string> membershipExpiry_;
    std::optional<Json> membership_;
    std::optional<Json> products_;
    std::optional<Json> bonuses_;
    std::optional<Json> referralRules_;
    std::optional<Json> downline_;
    std::optional<Json> commissionStats_;
    std::optional<Json> commissionHistory_;
    std::optional<Json> referralStats_;
    std::optional<Json> supportTickets_;
    std::map<std::string, std::string> ticketSeenTimes_;
};

// Reads an ISO 8601 time ("2026-01-02T03:04:05Z", "+02:00" offsets, fractions; without a zone
// it is local time). None when the text is not such a time.
std::optional<std::chrono::system_clock::time_point> parseIsoTime(const std::string& text);

} // namespace corvalin::backend
