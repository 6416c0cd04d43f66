#include "backend/app_settings_cache.h"

#include "backend/api_client.h"
#include "backend/cached_values.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"

#include <corvalin/version.h>

#include <QLocale>

namespace corvalin::backend {

using namespace std::chrono_literals;
namespace keys = prefs;

namespace {
constexpr auto kTapResetDelay = 2s;
constexpr int kTapsToReveal = 5;
} // namespace

std::string themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return "light";
    case ThemeMode::dark:
        return "dark";
    case ThemeMode::system:
        break;
    }
    return "system";
}

Json AppSettingsCache::unknownDevice() {
    return Json{{"type", "unknown"},
                {"name", "Unknown Device"},
                {"os_version", "Unknown OS"},
                {"device_id", "unknown"}};
}

AppSettingsCache::AppSettingsCache(platform::PreferencesStore& preferences, ApiClient& apiClient,
                                   platform::Timers& timers, CacheStoreEnvironment environment,
                                   QObject* parent)
    : QObject(parent), preferences_(preferences), apiClient_(apiClient), timers_(timers),
      environment_(std::move(environment)) {
    if (!environment_.appVersion)
        environment_.appVersion = [] { return std::string(kVersionNumber); };
    if (!environment_.deviceInfo)
        environment_.deviceInfo = [] { return unknownDevice(); };
    if (!environment_.platformLocaleTag) {
        environment_.platformLocaleTag = [] { return QLocale::system().name().toStdString(); };
    }
}

AppSettingsCache::~AppSettingsCache() {
    tapResetTimer_.cancel();
}

void AppSettingsCache::load() {
    try {
        appVersion_ = environment_.appVersion();
    } catch (...) {
        appVersion_.clear();
    }

    hasThemePreference_ = preferences_.getBool(keys::kHasThemePreference).value_or(false);
    themeMode_ = ThemeMode::system;
    if (hasThemePreference_) {
        if (const auto stored = preferences_.getString(keys::kThemeMode)) {
            if (stored->find("light") != std::string::npos) {
                themeMode_ = ThemeMode::light;
            } else if (stored->find("dark") != std::string::npos) {
                themeMode_ = ThemeMode::dark;
            }
        }
    }

    appLanguage_.reset();
    if (const auto tag = readCachedText(preferences_, keys::kAppLanguage))
        appLanguage_ = parseLocaleTag(*tag);

    try {
        deviceInfo_ = environment_.deviceInfo();
        if (!deviceInfo_.is_object())
            deviceInfo_ = unknownDevice();
    } catch (...) {
        deviceInfo_ = unknownDevice();
    }

    showServiceLogs_ = preferences_.getBool(keys::kShowServiceLogs).value_or(false);
    routeModeGlobal_ = preferences_.getBool(keys::kRouteModeGlobal).value_or(false);
    apiClient_.setRouteModeGlobal(routeModeGlobal_);
}

void AppSettingsCache::setThemeMode(ThemeMode mode) {
    if (mode == themeMode_)
        return;
    themeMode_ = mode;
    hasThemePreference_ = true;
    emit changed();
    logCacheWriteFailure(
        "Failed to persist theme: ",
        preferences_.setString(keys::kThemeMode, "ThemeMode." + themeModeName(mode)));
    logCacheWriteFailure("Failed to persist theme: ",
                         preferences_.setBool(keys::kHasThemePreference, true));
}

void AppSettingsCache::toggleTheme() {
    setThemeMode(themeMode_ == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
}

bool AppSettingsCache::isDarkMode(bool platformIsDark) const {
    switch (themeMode_) {
    case ThemeMode::dark:
        return true;
    case ThemeMode::light:
        return false;
    case ThemeMode::system:
        break;
    }
    return platformIsDark;
}

void AppSettingsCache::setAppLanguage(const std::optional<std::string>& tag) {
    if (!tag) {
        logCacheWriteFailure("Failed to persist language: ",
                             preferences_.remove(keys::kAppLanguage));
        appLanguage_.reset();
    } else {
        logCacheWriteFailure("Failed to persist language: ",
                             preferences_.setString(keys::kAppLanguage, *tag));
        appLanguage_ = parseLocaleTag(*tag);
    }
    emit changed();
}

std::string AppSettingsCache::currentLocaleTag() const {
    if (appLanguage_)
        return localeTag(*appLanguage_);
    return localeTag(parseLocaleTag(environment_.platformLocaleTag()));
}

void AppSettingsCache::setRouteModeGlobal(bool global) {
    if (global == routeModeGlobal_)
        return;
    routeModeGlobal_ = global;
    apiClient_.setRouteModeGlobal(global);
    emit changed();
    logCacheWriteFailure("Failed to persist route mode: ",
                         preferences_.setBool(keys::kRouteModeGlobal, global));
}

std::string AppSettingsCache::appVersionLabel() const {
    return appVersion_.empty() ? std::string() : "v" + appVersion_;
}

void AppSettingsCache::registerServiceLogTap() {
    if (showServiceLogs_)
        return;
    tapResetTimer_.cancel();
    tapResetTimer_ = timers_.schedule(kTapResetDelay, [this] { serviceLogTapCount_ = 0; });
    ++serviceLogTapCount_;
    if (serviceLogTapCount_ >= kTapsToReveal) {
        serviceLogTapCount_ = kTapsToReveal;
        showServiceLogs_ = true;
        tapResetTimer_.cancel();
        logCacheWriteFailure("Failed to persist the service-log switch: ",
                             preferences_.setBool(keys::kShowServiceLogs, true));
        emit changed();
    }
}

void AppSettingsCache::hideServiceLogs() {
    const bool wasShown = showServiceLogs_;
    showServiceLogs_ = false;
    preferences_.remove(keys::kShowServiceLogs);
    if (wasShown)
        emit changed();
}

} // namespace corvalin::backend
