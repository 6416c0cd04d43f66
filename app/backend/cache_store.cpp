#include "backend/cache_store.h"

#include "platform/logging.h"

#include "backend/api_client.h"
#include "backend/preference_keys.h"
#include "platform/ascii_text.h"
#include "platform/preferences_store.h"
#include "platform/secret_preference.h"
#include "platform/secret_protector.h"

#include <corvalin/version.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

namespace corvalin::backend {

using namespace std::chrono_literals;
namespace keys = prefs;

namespace {

constexpr auto kTapResetDelay = 2s;
constexpr int kTapsToReveal = 5;

std::int64_t toMillis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// A member as text: texts as they are, other values (numbers) in their JSON form.
std::optional<std::string> textOf(const Json& map, const char* member) {
    const auto it = map.find(member);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

void logWriteFailure(const char* what, const std::optional<std::string>& error) {
    if (error)
        platform::log::warn(platform::log::cacheStore(), what, *error);
}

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

std::optional<std::chrono::system_clock::time_point> parseIsoTime(const std::string& input) {
    QString text = QString::fromStdString(platform::trimmed(input));
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    // Fractions beyond milliseconds are cut to three digits; Qt reads milliseconds only.
    static const QRegularExpression longFraction(R"((\.\d{3})\d+)");
    text.replace(longFraction, "\\1");
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() || text.size() < 10)
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

Json CacheStore::unknownDevice() {
    return Json{{"type", "unknown"},
                {"name", "Unknown Device"},
                {"os_version", "Unknown OS"},
                {"device_id", "unknown"}};
}

CacheStore::CacheStore(platform::PreferencesStore& preferences, platform::SecretProtector& secrets,
                       ApiClient& apiClient, platform::Timers& timers,
                       CacheStoreEnvironment environment, QObject* parent)
    : QObject(parent), preferences_(preferences), secrets_(secrets), apiClient_(apiClient),
      timers_(timers), environment_(std::move(environment)),
      readyShot_(std::make_shared<platform::OneShot<bool>>()) {
    if (!environment_.appVersion)
        environment_.appVersion = [] { return std::string(kVersionNumber); };
    if (!environment_.deviceInfo)
        environment_.deviceInfo = [] { return unknownDevice(); };
    if (!environment_.platformLocaleTag) {
        environment_.platformLocaleTag = [] { return QLocale::system().name().toStdString(); };
    }
    QTimer::singleShot(0, this, [this] { loadAll(); });
}

CacheStore::~CacheStore() {
    tapResetTimer_.cancel();
}

QCoro::Task<> CacheStore::ready() {
    auto shot = readyShot_;
    co_await shot->wait();
}

// --- loading ------------------------------------------------------------------------------

std::optional<Json> CacheStore::readJson(const char* key, bool wantArray,
                                         bool elementsMustBeObjects) const {
    const auto text = preferences_.getString(key);
    if (!text || text->empty())
        return std::nullopt;
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    if (wantArray) {
        if (!value.is_array())
            return std::nullopt;
        if (elementsMustBeObjects) {
            for (const auto& element : value) {
                if (!element.is_object())
                    return std::nullopt;
            }
        }
    } else if (!value.is_object()) {
        return std::nullopt;
    }
    return value;
}

void CacheStore::loadAll() {
    if (readyShot_->isCompleted())
        return;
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
    if (const auto tag = preferences_.getString(keys::kAppLanguage); tag && !tag->empty()) {
        appLanguage_ = parseLocaleTag(*tag);
    }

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

    encodedConfig_ = platform::readSecretPreference(preferences_, secrets_, keys::kEncodedConfig);
    encodedConfigSavedAt_.reset();
    if (const auto ms = preferences_.getInt(keys::kEncodedConfigSavedAt)) {
        encodedConfigSavedAt_ =
            std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms));
    }

    serverList_ = readJson(keys::kServerList, true, true);
    products_ = readJson(keys::kCachedProducts, true, true);
    bonuses_ = readJson(keys::kCachedBonuses, true, true);
    supportTickets_ = readJson(keys::kCachedSupportTickets, true, true);
    commissionHistory_ = readJson(keys::kCachedCommissionHistory, true, true);
    membership_ = readJson(keys::kCachedMembership, false, false);
    referralRules_ = readJson(keys::kCachedReferralRules, false, false);
    downline_ = readJson(keys::kCachedDownlineData, false, false);
    commissionStats_ = readJson(keys::kCachedCommissionStats, false, false);
    referralStats_ = readJson(keys::kCachedReferralStats, false, false);

    auto text = [this](const char* key) -> std::optional<std::string> {
        auto value = preferences_.getString(key);
        if (value && value->empty())
            return std::nullopt;
        return value;
    };
    membershipExpiry_ = text(keys::kMembershipExpiredAt);
    selectedZone_ = text(keys::kSelectedZone);

    ticketSeenTimes_.clear();
    if (auto seen = readJson(keys::kSupportTicketLastSeen, false, false)) {
        for (const auto& [id, time] : seen->items()) {
            ticketSeenTimes_[id] = time.is_string() ? time.get<std::string>() : time.dump();
        }
    }
    // Kept by older versions or owned by the session; read here without effect.
    (void)preferences_.getString(keys::kAuthToken);
    (void)preferences_.getInt(keys::kAuthTokenTimestamp);
    (void)preferences_.getBool(keys::kHasPurchasedProduct);
    (void)preferences_.getString(keys::kUserBonusStatus);
    (void)preferences_.getString(keys::kTicketLastSeenAt);

    readyShot_->complete(true);
    emit changed();
}

// --- settings ---------------------------------------------------------------------------------

void CacheStore::setThemeMode(ThemeMode mode) {
    if (mode == themeMode_)
        return;
    themeMode_ = mode;
    hasThemePreference_ = true;
    emit changed();
    logWriteFailure("Failed to persist theme: ",
                    preferences_.setString(keys::kThemeMode, "ThemeMode." + themeModeName(mode)));
    logWriteFailure("Failed to persist theme: ",
                    preferences_.setBool(keys::kHasThemePreference, true));
}

void CacheStore::toggleTheme() {
    setThemeMode(themeMode_ == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
}

bool CacheStore::isDarkMode(bool platformIsDark) const {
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

void CacheStore::setAppLanguage(const std::optional<std::string>& tag) {
    if (!tag) {
        logWriteFailure("Failed to persist language: ", preferences_.remove(keys::kAppLanguage));
        appLanguage_.reset();
    } else {
        logWriteFailure("Failed to persist language: ",
                        preferences_.setString(keys::kAppLanguage, *tag));
        appLanguage_ = parseLocaleTag(*tag);
    }
    emit changed();
}

std::string CacheStore::currentLocaleTag() const {
    if (appLanguage_)
        return localeTag(*appLanguage_);
    return localeTag(parseLocaleTag(environment_.platformLocaleTag()));
}

void CacheStore::setRouteModeGlobal(bool global) {
    if (global == routeModeGlobal_)
        return;
    routeModeGlobal_ = global;
    apiClient_.setRouteModeGlobal(global);
    emit changed();
    logWriteFailure("Failed to persist route mode: ",
                    preferences_.setBool(keys::kRouteModeGlobal, global));
}

std::string CacheStore::appVersionLabel() const {
    return appVersion_.empty() ? std::string() : "v" + appVersion_;
}

void CacheStore::registerServiceLogTap() {
    if (showServiceLogs_)
        return;
    tapResetTimer_.cancel();
    tapResetTimer_ = timers_.schedule(kTapResetDelay, [this] { serviceLogTapCount_ = 0; });
    ++serviceLogTapCount_;
    if (serviceLogTapCount_ >= kTapsToReveal) {
        serviceLogTapCount_ = kTapsToReveal;
        showServiceLogs_ = true;
        tapResetTimer_.cancel();
        logWriteFailure("Failed to persist the service-log switch: ",
                        preferences_.setBool(keys::kShowServiceLogs, true));
        emit changed();
    }
}

// --- service data ------------------------------------------------------------------------------

bool CacheStore::storeJson(const char* key, const Json& value) {
    const auto error =
        preferences_.setString(key, value.dump(-1, ' ', false, Json::error_handler_t::replace));
    logWriteFailure("Failed to store a cached value: ", error);
    return !error;
}

bool CacheStore::removeKeys(std::initializer_list<const char*> keyList) {
    bool stored = true;
    for (const char* key : keyList)
        stored = !preferences_.remove(key) && stored;
    return stored;
}

bool CacheStore::saveList(std::optional<Json>& into, const char* key, const Json& list) {
    if (!list.is_array())
        return false;
    into = list;
    emit changed();
    return storeJson(key, list);
}

bool CacheStore::saveMap(std::optional<Json>& into, const char* key, const Json& map) {
    if (!map.is_object())
        return false;
    into = map;
    emit changed();
    return storeJson(key, map);
}

bool CacheStore::saveEncodedConfig(const std::string& encoded) {
    const bool renew = !(encodedConfig_ == encoded && encodedConfigSavedAt_);
    encodedConfig_ = encoded;
    if (renew)
        encodedConfigSavedAt_ = timers_.wallNow();
    emit changed();
    if (auto error = platform::writeSecretPreference(preferences_, secrets_, keys::kEncodedConfig,
                                                     encoded)) {
        // The configuration holds node credentials: never stored in the clear.
        platform::log::warn(platform::log::cacheStore(),
                            "The tunnel configuration is not stored: ", *error);
        preferences_.remove(keys::kEncodedConfigSavedAt);
        return false;
    }
    return !renew ||
           !preferences_.setInt(keys::kEncodedConfigSavedAt, toMillis(*encodedConfigSavedAt_));
}

bool CacheStore::setSelectedZone(const std::optional<std::string>& zone) {
    selectedZone_ = zone;
    emit changed();
    return zone ? !preferences_.setString(keys::kSelectedZone, *zone)
                : !preferences_.remove(keys::kSelectedZone);
}

bool CacheStore::saveMembership(const Json& membership) {
    if (!membership.is_object())
        return false;
    if (auto expiry = textOf(membership, "expired_at"); expiry && !expiry->empty()) {
        membershipExpiry_ = expiry;
    }
    membership_ = membership;
    emit changed();
    bool stored = storeJson(keys::kCachedMembership, membership);
    if (membershipExpiry_) {
        stored = !preferences_.setString(keys::kMembershipExpiredAt, *membershipExpiry_) && stored;
    }
    return stored;
}

bool CacheStore::clearMembership() {
    membership_.reset();
    membershipExpiry_.reset();
    emit changed();
    return removeKeys({keys::kCachedMembership, keys::kMembershipExpiredAt});
}

bool CacheStore::isMembershipExpired() const {
    if (!membershipExpiry_ || membershipExpiry_->empty())
        return true;
    const auto expiry = parseIsoTime(*membershipExpiry_);
    return !expiry || timers_.wallNow() > *expiry;
}

bool CacheStore::saveServerList(const Json& list) {
    return saveList(serverList_, keys::kServerList, list);
}
bool CacheStore::saveProducts(const Json& list) {
    return saveList(products_, keys::kCachedProducts, list);
}
bool CacheStore::saveBonuses(const Json& list) {
    return saveList(bonuses_, keys::kCachedBonuses, list);
}
bool CacheStore::saveSupportTickets(const Json& list) {
    return saveList(supportTickets_, keys::kCachedSupportTickets, list);
}
bool CacheStore::saveCommissionHistory(const Json& list) {
    return saveList(commissionHistory_, keys::kCachedCommissionHistory, list);
}
bool CacheStore::saveReferralStats(const Json& map) {
    return saveMap(referralStats_, keys::kCachedReferralStats, map);
}
bool CacheStore::saveDownline(const Json& map) {
    return saveMap(downline_, keys::kCachedDownlineData, map);
}
bool CacheStore::saveCommissionStats(const Json& map) {
    return saveMap(commissionStats_, keys::kCachedCommissionStats, map);
}
bool CacheStore::saveReferralRules(const Json& map) {
    return saveMap(referralRules_, keys::kCachedReferralRules, map);
}

void CacheStore::markTicketSeen(const std::string& ticketId, const std::string& timeText) {
    if (ticketId.empty() || timeText.empty())
        return;
    auto inUtc = [](const std::string& text) {
        return parseIsoTime(!text.empty() && text.back() == 'Z' ? text : text + "Z");
    };
    const auto time = inUtc(timeText);
    if (!time)
        return;
    if (const auto held = ticketSeenTimes_.find(ticketId); held != ticketSeenTimes_.end()) {
        const auto heldTime = inUtc(held->second);
        if (heldTime && !(*time > *heldTime))
            return;
    }
    auto copy = ticketSeenTimes_;
    copy[ticketId] = timeText;
    ticketSeenTimes_ = std::move(copy);
    emit changed();
    Json stored = Json::object();
    for (const auto& [id, seen] : ticketSeenTimes_)
        stored[id] = seen;
    storeJson(keys::kSupportTicketLastSeen, stored); // a failed write is only logged
}

bool CacheStore::isLegalDocumentIncomplete(const Json& document) {
    auto blank = [&](const char* member) {
        const auto it = document.find(member);
        return it == document.end() || !it->is_string() ||
               platform::trimmed(it->get<std::string>()).empty();
    };
    return !document.is_object() || blank("user_agreement") || blank("privacy_policy");
}

bool CacheStore::saveLegalDocuments(const Json& documents) {
    if (!documents.is_array() || documents.empty() ||
        std::any_of(documents.begin(), documents.end(), isLegalDocumentIncomplete)) {
        platform::log::warn(platform::log::cacheStore(),
                            "Refusing to cache incomplete legal documents");
        return false;
    }
    if (!storeJson(keys::kLegalDocuments, documents)) {
        platform::log::warn(platform::log::cacheStore(),
                            "Failed to save legal documents: write failed");
        return false;
    }
    const std::string hash = platform::trimmed(textOf(documents.front(), "hash").value_or(""));
    std::optional<std::string> error =
        hash.empty() ? preferences_.remove(keys::kLegalDocumentsHash)
                     : preferences_.setString(keys::kLegalDocumentsHash, hash);
    if (!error)
        error = preferences_.setInt(keys::kLegalDocumentsSyncedAt, toMillis(timers_.wallNow()));
    if (error) {
        platform::log::warn(platform::log::cacheStore(),
                            "Failed to save legal documents: ", *error);
        return false;
    }
    return true;
}

std::optional<Json> CacheStore::loadLegalDocuments() const {
    return readJson(keys::kLegalDocuments, true, true);
}

void CacheStore::clearUserData() {
    encodedConfig_.reset();
    encodedConfigSavedAt_.reset();
    serverList_.reset();
    selectedZone_.reset();
    membership_.reset();
    membershipExpiry_.reset();
    emit changed();
    removeKeys({keys::kEncodedConfig, keys::kEncodedConfigSavedAt, keys::kServerList,
                keys::kSelectedZone, keys::kCachedMembership, keys::kMembershipExpiredAt});

    products_.reset();
    bonuses_.reset();
    emit changed();
    removeKeys({keys::kCachedProducts, keys::kCachedBonuses, keys::kServerList,
                keys::kLegalDocuments, keys::kLegalDocumentsHash, keys::kLegalDocumentsSyncedAt,
                keys::kUserBonusStatus});

    referralRules_.reset();
    supportTickets_.reset();
    emit changed();
    removeKeys({keys::kCachedReferralRules, keys::kCachedSupportTickets, keys::kTicketLastSeenAt});

    showServiceLogs_ = false;
    removeKeys({keys::kHasPurchasedProduct, keys::kShowServiceLogs});
    emit changed();
}

} // namespace corvalin::backend
