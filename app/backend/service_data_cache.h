#pragma once

// The service data the cache store keeps between runs, grouped by what a screen shows, each
// group with a signal of its own so a screen repaints only for its own data.

#include "platform/json.h"
#include "platform/timers.h"

#include <QObject>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
class SecretProtector;
} // namespace corvalin::platform

namespace corvalin::backend {

class ServiceDataCache : public QObject {
    Q_OBJECT

public:
    ServiceDataCache(platform::PreferencesStore& preferences, platform::SecretProtector& secrets,
                     platform::Timers& timers, QObject* parent = nullptr);

    // Reads every value from the preferences; emits nothing (the store does once).
    void load();

    // --- connection: tunnel configuration, server list, zone (connectionChanged) ---
    const std::optional<std::string>& encodedConfig() const { return encodedConfig_; }
    const std::optional<platform::WallMillis>& encodedConfigSavedAt() const {
        return encodedConfigSavedAt_;
    }
    bool saveEncodedConfig(const std::string& encoded);
    const std::optional<std::string>& selectedZone() const { return selectedZone_; }
    bool setSelectedZone(const std::optional<std::string>& zone);
    const std::optional<Json>& serverList() const { return serverList_; }
    bool saveServerList(const Json& list);

    // --- membership (membershipChanged) ---
    const std::optional<Json>& membership() const { return membership_; }
    const std::optional<std::string>& membershipExpiry() const { return membershipExpiry_; }
    bool saveMembership(const Json& membership);
    bool clearMembership();
    bool isMembershipExpired() const;

    // --- shop: products, bonuses (shopChanged) ---
    const std::optional<Json>& products() const { return products_; }
    const std::optional<Json>& bonuses() const { return bonuses_; }
    bool saveProducts(const Json& list);
    bool saveBonuses(const Json& list);

    // --- support: tickets, their seen times, legal documents (supportChanged) ---
    const std::optional<Json>& supportTickets() const { return supportTickets_; }
    bool saveSupportTickets(const Json& list);
    void markTicketSeen(const std::string& ticketId, const std::string& timeText);
    const std::map<std::string, std::string>& ticketSeenTimes() const { return ticketSeenTimes_; }
    bool saveLegalDocuments(const Json& documents);
    std::optional<Json> loadLegalDocuments() const;
    static bool isLegalDocumentIncomplete(const Json& document);

    // --- referral: rules, stats, downline, commissions (referralChanged) ---
    const std::optional<Json>& commissionHistory() const { return commissionHistory_; }
    const std::optional<Json>& referralStats() const { return referralStats_; }
    const std::optional<Json>& downline() const { return downline_; }
    const std::optional<Json>& commissionStats() const { return commissionStats_; }
    const std::optional<Json>& referralRules() const { return referralRules_; }
    bool saveCommissionHistory(const Json& list);
    bool saveReferralStats(const Json& map);
    bool saveDownline(const Json& map);
    bool saveCommissionStats(const Json& map);
    bool saveReferralRules(const Json& map);

    // Sign-out and account deletion: drops the user's service data, the referral and
    // commission caches and the ticket seen times included.
    void clearUserData();

signals:
    void connectionChanged();
    void membershipChanged();
    void shopChanged();
    void supportChanged();
    void referralChanged();

private:
    using Signal = void (ServiceDataCache::*)();
    bool saveValue(std::optional<Json>& into, const char* key, const Json& value, bool isList,
                   Signal changed);

    platform::PreferencesStore& preferences_;
    platform::SecretProtector& secrets_;
    platform::Timers& timers_;

    std::optional<std::string> encodedConfig_;
    std::optional<platform::WallMillis> encodedConfigSavedAt_;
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
std::optional<platform::WallMillis> parseIsoTime(const std::string& text);

} // namespace corvalin::backend
