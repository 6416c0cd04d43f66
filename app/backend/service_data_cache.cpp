#include "backend/service_data_cache.h"

#include "backend/cached_values.h"
#include "backend/preference_keys.h"
#include "platform/ascii_text.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/secret_preference.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace corvalin::backend {

namespace keys = prefs;

std::optional<platform::WallMillis> parseIsoTime(const std::string& input) {
    QString text = QString::fromStdString(platform::trimmed(input));
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    // Fractions beyond milliseconds are cut to three digits; Qt reads milliseconds only.
    static const QRegularExpression longFraction(R"((\.\d{3})\d+)");
    text.replace(longFraction, "\\1");
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() || text.size() < 10)
        return std::nullopt;
    return platform::WallMillis(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

ServiceDataCache::ServiceDataCache(platform::PreferencesStore& preferences,
                                   platform::SecretProtector& secrets, platform::Timers& timers,
                                   QObject* parent)
    : QObject(parent), preferences_(preferences), secrets_(secrets), timers_(timers) {}

void ServiceDataCache::load() {
    encodedConfig_ = platform::readSecretPreference(preferences_, secrets_, keys::kEncodedConfig);
    encodedConfigSavedAt_.reset();
    if (const auto ms = preferences_.getInt(keys::kEncodedConfigSavedAt)) {
        encodedConfigSavedAt_ = platform::WallMillis(std::chrono::milliseconds(*ms));
    }

    using enum CachedShape;
    serverList_ = readCachedJson(preferences_, keys::kServerList, ArrayOfObjects);
    products_ = readCachedJson(preferences_, keys::kCachedProducts, ArrayOfObjects);
    bonuses_ = readCachedJson(preferences_, keys::kCachedBonuses, ArrayOfObjects);
    supportTickets_ = readCachedJson(preferences_, keys::kCachedSupportTickets, ArrayOfObjects);
    commissionHistory_ =
        readCachedJson(preferences_, keys::kCachedCommissionHistory, ArrayOfObjects);
    membership_ = readCachedJson(preferences_, keys::kCachedMembership, Object);
    referralRules_ = readCachedJson(preferences_, keys::kCachedReferralRules, Object);
    downline_ = readCachedJson(preferences_, keys::kCachedDownlineData, Object);
    commissionStats_ = readCachedJson(preferences_, keys::kCachedCommissionStats, Object);
    referralStats_ = readCachedJson(preferences_, keys::kCachedReferralStats, Object);

    membershipExpiry_ = readCachedText(preferences_, keys::kMembershipExpiredAt);
    selectedZone_ = readCachedText(preferences_, keys::kSelectedZone);

    ticketSeenTimes_.clear();
    if (auto seen = readCachedJson(preferences_, keys::kSupportTicketLastSeen, Object)) {
        for (const auto& [id, time] : seen->items()) {
            ticketSeenTimes_[id] = time.is_string() ? time.get<std::string>() : time.dump();
        }
    }
}

bool ServiceDataCache::saveValue(std::optional<Json>& into, const char* key, const Json& value,
                                 bool isList, Signal changed) {
    if (isList ? !value.is_array() : !value.is_object())
        return false;
    into = value;
    emit(this->*changed)();
    return storeCachedJson(preferences_, key, value);
}

bool ServiceDataCache::saveEncodedConfig(const std::string& encoded) {
    const bool renew = !(encodedConfig_ == encoded && encodedConfigSavedAt_);
    encodedConfig_ = encoded;
    if (renew)
        encodedConfigSavedAt_ = platform::wallMillis(timers_.wallNow());
    emit connectionChanged();
    if (auto error = platform::writeSecretPreference(preferences_, secrets_, keys::kEncodedConfig,
                                                     encoded)) {
        // The configuration holds node credentials: never stored in the clear.
        platform::log::warn(platform::log::cacheStore(),
                            "The tunnel configuration is not stored: ", *error);
        preferences_.remove(keys::kEncodedConfigSavedAt);
        return false;
    }
    return !renew || !preferences_.setInt(keys::kEncodedConfigSavedAt,
                                          encodedConfigSavedAt_->time_since_epoch().count());
}

bool ServiceDataCache::setSelectedZone(const std::optional<std::string>& zone) {
    selectedZone_ = zone;
    emit connectionChanged();
    return zone ? !preferences_.setString(keys::kSelectedZone, *zone)
                : !preferences_.remove(keys::kSelectedZone);
}

bool ServiceDataCache::saveServerList(const Json& list) {
    return saveValue(serverList_, keys::kServerList, list, true,
                     &ServiceDataCache::connectionChanged);
}

bool ServiceDataCache::saveMembership(const Json& membership) {
    if (!membership.is_object())
        return false;
    if (auto expiry = memberText(membership, "expired_at"); expiry && !expiry->empty()) {
        membershipExpiry_ = expiry;
    }
    membership_ = membership;
    emit membershipChanged();
    bool stored = storeCachedJson(preferences_, keys::kCachedMembership, membership);
    if (membershipExpiry_) {
        stored = !preferences_.setString(keys::kMembershipExpiredAt, *membershipExpiry_) && stored;
    }
    return stored;
}

bool ServiceDataCache::clearMembership() {
    membership_.reset();
    membershipExpiry_.reset();
    emit membershipChanged();
    return !preferences_.removeAll({keys::kCachedMembership, keys::kMembershipExpiredAt});
}

bool ServiceDataCache::isMembershipExpired() const {
    if (!membershipExpiry_ || membershipExpiry_->empty())
        return true;
    const auto expiry = parseIsoTime(*membershipExpiry_);
    return !expiry || platform::wallMillis(timers_.wallNow()) > *expiry;
}

bool ServiceDataCache::saveProducts(const Json& list) {
    return saveValue(products_, keys::kCachedProducts, list, true, &ServiceDataCache::shopChanged);
}
bool ServiceDataCache::saveBonuses(const Json& list) {
    return saveValue(bonuses_, keys::kCachedBonuses, list, true, &ServiceDataCache::shopChanged);
}
bool ServiceDataCache::saveSupportTickets(const Json& list) {
    return saveValue(supportTickets_, keys::kCachedSupportTickets, list, true,
                     &ServiceDataCache::supportChanged);
}
bool ServiceDataCache::saveCommissionHistory(const Json& list) {
    return saveValue(commissionHistory_, keys::kCachedCommissionHistory, list, true,
                     &ServiceDataCache::referralChanged);
}
bool ServiceDataCache::saveReferralStats(const Json& map) {
    return saveValue(referralStats_, keys::kCachedReferralStats, map, false,
                     &ServiceDataCache::referralChanged);
}
bool ServiceDataCache::saveDownline(const Json& map) {
    return saveValue(downline_, keys::kCachedDownlineData, map, false,
                     &ServiceDataCache::referralChanged);
}
bool ServiceDataCache::saveCommissionStats(const Json& map) {
    return saveValue(commissionStats_, keys::kCachedCommissionStats, map, false,
                     &ServiceDataCache::referralChanged);
}
bool ServiceDataCache::saveReferralRules(const Json& map) {
    return saveValue(referralRules_, keys::kCachedReferralRules, map, false,
                     &ServiceDataCache::referralChanged);
}

void ServiceDataCache::markTicketSeen(const std::string& ticketId, const std::string& timeText) {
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
    ticketSeenTimes_[ticketId] = timeText;
    emit supportChanged();
    Json stored = Json::object();
    for (const auto& [id, seen] : ticketSeenTimes_)
        stored[id] = seen;
    storeCachedJson(preferences_, keys::kSupportTicketLastSeen, stored); // a failure is logged
}

bool ServiceDataCache::isLegalDocumentIncomplete(const Json& document) {
    auto blank = [&](const char* member) {
        const auto it = document.find(member);
        return it == document.end() || !it->is_string() ||
               platform::trimmed(it->get<std::string>()).empty();
    };
    return !document.is_object() || blank("user_agreement") || blank("privacy_policy");
}

bool ServiceDataCache::saveLegalDocuments(const Json& documents) {
    if (!documents.is_array() || documents.empty() ||
        std::any_of(documents.begin(), documents.end(), isLegalDocumentIncomplete)) {
        platform::log::warn(platform::log::cacheStore(),
                            "Refusing to cache incomplete legal documents");
        return false;
    }
    if (!storeCachedJson(preferences_, keys::kLegalDocuments, documents)) {
        platform::log::warn(platform::log::cacheStore(),
                            "Failed to save legal documents: write failed");
        return false;
    }
    const std::string hash = platform::trimmed(memberText(documents.front(), "hash").value_or(""));
    std::optional<std::string> error =
        hash.empty() ? preferences_.remove(keys::kLegalDocumentsHash)
                     : preferences_.setString(keys::kLegalDocumentsHash, hash);
    if (!error)
        error =
            preferences_.setInt(keys::kLegalDocumentsSyncedAt, toEpochMillis(timers_.wallNow()));
    if (error) {
        platform::log::warn(platform::log::cacheStore(),
                            "Failed to save legal documents: ", *error);
        return false;
    }
    return true;
}

std::optional<Json> ServiceDataCache::loadLegalDocuments() const {
    return readCachedJson(preferences_, keys::kLegalDocuments, CachedShape::ArrayOfObjects);
}

void ServiceDataCache::clearUserData() {
    encodedConfig_.reset();
    encodedConfigSavedAt_.reset();
    serverList_.reset();
    selectedZone_.reset();
    membership_.reset();
    membershipExpiry_.reset();
    products_.reset();
    bonuses_.reset();
    referralRules_.reset();
    supportTickets_.reset();
    // The referral figures and the ticket seen times are the account's own too: the next
    // account on this computer must not see them.
    referralStats_.reset();
    downline_.reset();
    commissionStats_.reset();
    commissionHistory_.reset();
    ticketSeenTimes_.clear();
    // One write for the whole sign-out: either every key goes or none does.
    preferences_.removeAll({keys::kEncodedConfig,
                            keys::kEncodedConfigSavedAt,
                            keys::kServerList,
                            keys::kSelectedZone,
                            keys::kCachedMembership,
                            keys::kMembershipExpiredAt,
                            keys::kCachedProducts,
                            keys::kCachedBonuses,
                            keys::kLegalDocuments,
                            keys::kLegalDocumentsHash,
                            keys::kLegalDocumentsSyncedAt,
                            keys::kUserBonusStatus,
                            keys::kCachedReferralRules,
                            keys::kCachedSupportTickets,
                            keys::kTicketLastSeenAt,
                            keys::kHasPurchasedProduct,
                            keys::kCachedReferralStats,
                            keys::kCachedDownlineData,
                            keys::kCachedCommissionStats,
                            keys::kCachedCommissionHistory,
                            keys::kSupportTicketLastSeen});
    emit connectionChanged();
    emit membershipChanged();
    emit shopChanged();
    emit supportChanged();
    emit referralChanged();
}

} // namespace corvalin::backend
