#pragma once

// The user's app settings kept by the cache store: theme, language, route mode, the device
// and version facts, the hidden service-log switch. Screens that show these listen to this
// part's `changed()` alone.

#include "backend/locale_tag.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
}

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

class AppSettingsCache : public QObject {
    Q_OBJECT

public:
    AppSettingsCache(platform::PreferencesStore& preferences, ApiClient& apiClient,
                     platform::Timers& timers, CacheStoreEnvironment environment,
                     QObject* parent = nullptr);
    ~AppSettingsCache() override;

    // Reads every setting from the preferences; emits nothing (the store does once).
    void load();
    static Json unknownDevice();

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
    // Sign-out hides the service-log switch again.
    void hideServiceLogs();

signals:
    void changed();

private:
    platform::PreferencesStore& preferences_;
    ApiClient& apiClient_;
    platform::Timers& timers_;
    CacheStoreEnvironment environment_;

    ThemeMode themeMode_ = ThemeMode::system;
    bool hasThemePreference_ = false;
    std::optional<LocaleId> appLanguage_;
    std::string appVersion_;
    int serviceLogTapCount_ = 0;
    bool showServiceLogs_ = false;
    bool routeModeGlobal_ = false;
    platform::TimerHandle tapResetTimer_;
    Json deviceInfo_;
};

} // namespace corvalin::backend
