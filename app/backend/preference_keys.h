#pragma once

#include <optional>
#include <string>
#include <string_view>

// The keys of the preferences store. Every key of the backend, the API layer and the notices
// is "orvendel.corvalin.v1." followed by a snake_case name; the connection layer's keys carry
// no prefix. Times the app stamps itself are integers (milliseconds since the epoch), times
// from the service are kept as the service's text, JSON values as their JSON text.
namespace corvalin::backend::prefs {

inline constexpr std::string_view kPrefix = "orvendel.corvalin.v1.";

#define CORVALIN_PREF_KEY(constant, name)                                                          \
    inline constexpr const char* constant = "orvendel.corvalin.v1." name

// Endpoint discovery.
CORVALIN_PREF_KEY(kApiEndpointEncoded, "api_endpoint_encoded");    // text: seed label, base64
CORVALIN_PREF_KEY(kAppOpenCount, "app_open_count");                // integer, absent = 0
CORVALIN_PREF_KEY(kSeedPoolCache, "seed_pool_cache");              // text: labels joined by "\n"
CORVALIN_PREF_KEY(kSeedPoolRefreshedAt, "seed_pool_refreshed_at"); // integer ms, absent = 0
CORVALIN_PREF_KEY(kBootstrapUnsupported, "bootstrap_unsupported"); // JSON object endpoint -> ms
// Session (the token only in the protected form).
CORVALIN_PREF_KEY(kAuthToken, "auth_token");
CORVALIN_PREF_KEY(kAuthTokenTimestamp, "auth_token_timestamp"); // integer ms
CORVALIN_PREF_KEY(kCurrentUser, "current_user");                // JSON object
CORVALIN_PREF_KEY(kCurrentDeviceId, "current_device_id");       // text
CORVALIN_PREF_KEY(kUserDevices, "user_devices");                // JSON array
CORVALIN_PREF_KEY(kUserBonusStatus, "user_bonus_status");       // JSON object
// Cache store.
CORVALIN_PREF_KEY(kCachedMembership, "cached_membership");                // JSON object
CORVALIN_PREF_KEY(kMembershipExpiredAt, "membership_expired_at");         // text from the service
CORVALIN_PREF_KEY(kCachedProducts, "cached_products");                    // JSON array
CORVALIN_PREF_KEY(kCachedBonuses, "cached_bonuses");                      // JSON array
CORVALIN_PREF_KEY(kServerList, "server_list");                            // JSON array
CORVALIN_PREF_KEY(kCachedCommissionHistory, "cached_commission_history"); // JSON array
CORVALIN_PREF_KEY(kCachedSupportTickets, "cached_support_tickets");       // JSON array
CORVALIN_PREF_KEY(kCachedReferralStats, "cached_referral_stats");         // JSON object
CORVALIN_PREF_KEY(kCachedDownlineData, "cached_downline_data");           // JSON object
CORVALIN_PREF_KEY(kCachedReferralRules, "cached_referral_rules");         // JSON object
CORVALIN_PREF_KEY(kCachedCommissionStats, "cached_commission_stats");     // JSON object
CORVALIN_PREF_KEY(kSupportTicketLastSeen, "support_ticket_last_seen");    // JSON object id -> time
CORVALIN_PREF_KEY(kLegalDocuments, "legal_documents");                    // JSON array
CORVALIN_PREF_KEY(kLegalDocumentsHash, "legal_documents_hash");           // text
CORVALIN_PREF_KEY(kLegalDocumentsSyncedAt, "legal_documents_synced_at");  // integer ms
CORVALIN_PREF_KEY(kSelectedZone, "selected_zone");                        // text
// The tunnel configuration holds node credentials: stored only in the protected form.
CORVALIN_PREF_KEY(kEncodedConfig, "encoded_config");
CORVALIN_PREF_KEY(kEncodedConfigSavedAt, "encoded_config_saved_at"); // integer ms (UTC)
CORVALIN_PREF_KEY(kRouteModeGlobal, "route_mode_global");            // bool, absent = smart
CORVALIN_PREF_KEY(kShowServiceLogs, "show_service_logs");            // bool
CORVALIN_PREF_KEY(kHasThemePreference, "has_theme_preference");      // bool
CORVALIN_PREF_KEY(kThemeMode, "theme_mode");                         // "ThemeMode.<name>"
CORVALIN_PREF_KEY(kAppLanguage, "app_language");                     // language tag
// Legacy keys, never written; read without effect and removed at sign-out.
CORVALIN_PREF_KEY(kTicketLastSeenAt, "ticket_last_seen_at");
CORVALIN_PREF_KEY(kHasPurchasedProduct, "has_purchased_product");
// Notice pop-up: per account, see `noticePopupSeenIdsKey`.
CORVALIN_PREF_KEY(kNoticePopupSeenIds, "notice_popup_seen_ids");

#undef CORVALIN_PREF_KEY

// Connection layer, without prefix.
inline constexpr const char* kNodeSelectionBreakerUntilMs = "node_selection_breaker_until_ms";
inline constexpr const char* kRulesetLastRefreshMs = "ruleset_last_refresh_ms";
inline constexpr const char* kRulesetUrlsJson = "ruleset_urls_json";
inline std::string rulesetEtagKey(std::string_view ruleSetFileName) {
    return "ruleset_etag_" + std::string(ruleSetFileName);
}

// "orvendel.corvalin.v1.notice_popup_seen_ids", followed by "." and the account key when one
// is known (the provider's account key, else the user's "uuid" or "id").
inline std::string noticePopupSeenIdsKey(const std::optional<std::string>& accountKey) {
    std::string key = kNoticePopupSeenIds;
    if (accountKey && !accountKey->empty())
        key += "." + *accountKey;
    return key;
}

} // namespace corvalin::backend::prefs
