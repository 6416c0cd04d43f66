#pragma once

#include "api/catalog_rules.h"
#include "api/endpoint_services.h"
#include "api/membership_supply.h"
#include "api/provider_account.h"
#include "api/provider_core.h"
#include "api/provider_lists.h"
#include "api/server_zones.h"
#include "api/service_session.h"
#include "api/tunnel_control.h"
// The device, order, wallet, legal, referral, notice, ticket and rating areas.
#include "api/account_lists_supply.h"
#include "api/legal_documents_supply.h"
#include "api/notices_support.h"
#include "api/referral_supply.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::backend {
class ApiClient;
class CacheStore;
} // namespace corvalin::backend

namespace corvalin::api {

class ApiService;

// The one app-wide state object through which screens use the service. It is a facade: each
// area keeps its state and operations in its own class (membership and configuration,
// servers and zones, catalog and rules, ...) over one shared core, and the provider forwards
// under the names screens use. Every change of state ends in `changed()`. Screens find it
// with `shell::findApiProvider(this)`.
class ApiProvider : public QObject {
    Q_OBJECT

public:
    ApiProvider(ServiceSession& session, EndpointServices& services, QObject* parent = nullptr);
    explicit ApiProvider(ApiService& service, QObject* parent = nullptr);
    ~ApiProvider() override;

    // What the app root's factory does: construct over the service, bind the cache store and
    // set the tunnel controller (each may be none until its area exists).
    static std::unique_ptr<ApiProvider> create(ApiService& service, backend::CacheStore* store,
                                               TunnelControl* tunnel);

    // --- wiring (the app root, right after construction) ---------------------------------------
    void bindCacheStore(backend::CacheStore* store);
    void setTunnelControl(TunnelControl* tunnel) { core_.setTunnel(tunnel); }
    // Runs on every change of the cache store.
    void syncFromCache();
    // Stops listening, closes the service's change streams and notifies no more.
    void dispose();

    // --- frame operations ------------------------------------------------------------------------
    QCoro::Task<> loadAuthenticatedData(bool quick = false);
    template <typename T>
    QCoro::Task<backend::ApiResult<T>>
    runApiCallWithBusyFlag(QCoro::Task<T> call, QPointer<QObject> context, BusySetter setter,
                           bool showError = true) {
        return core_.runApiCallWithBusyFlag<T>(std::move(call), std::move(context), setter,
                                               showError);
    }
    // Started, not waited for, at the end of the authenticated-data load (the notices load).
    void setAfterAuthenticatedData(std::function<void()> start) {
        afterAuthenticatedData_ = std::move(start);
    }

    // --- session and user getters ----------------------------------------------------------------
    bool isAuthenticated() const { return core_.isSignedIn(); }
    bool isSessionReady() const;
    bool isLoading() const { return core_.isLoading(); }
    bool endpointMissing() const;
    std::optional<std::string> authToken() const { return core_.session().token(); }
    // The REST client the session uses (the checkout's order and payment groups go through it).
    backend::ApiClient& apiClient() { return core_.session().apiClient(); }
    const UserMap& user() const { return core_.user(); }
    const std::optional<std::string>& lastError() const { return core_.lastError(); }
    bool isAdmin() const;
    bool isGuest() const;
    bool isMember() const;
    std::string displayName() const;
    std::optional<std::string> email() const;
    std::optional<std::string> username() const;
    bool hasUsername() const;
    std::optional<std::string> registrationDate() const;
    std::string accountKey() const;
    bool pendingConfigRefresh() const { return core_.pendingConfigRefresh; }

    // --- devices, orders, wallet ----------------------------------------------------------------
    const Json& devices() const { return lists_.devices; }
    std::int64_t deviceLimit() const {
        return lists_.deviceLimit.value_or(AccountLists::kDefaultDeviceLimit);
    }
    const Json& orders() const { return lists_.orders; }
    const std::string& orderStatusFilter() const { return lists_.orderStatusFilter; }
    Json filteredOrders() const { return lists_.filteredOrders(); }
    void setOrderStatusFilter(const std::string& filter);
    std::int64_t walletBalance() const { return lists_.walletBalance; }
    std::int64_t clearingBalance() const { return lists_.clearingBalance; }
    std::int64_t availableBalance() const { return lists_.availableBalance; }
    Json walletTransactions() const { return lists_.walletTransactions; }

    // --- referral and notices -------------------------------------------------------------------
    std::string referralCode() const { return referralSupply_.referralCode(); }
    const Json& referralRecords() const { return community_.referralRecords; }
    std::int64_t referralTier() const { return community_.referralTier; }
    const Json& commissionStats() const { return community_.commissionStats; }
    const Json& commissionHistory() const { return community_.commissionHistory; }
    const Json& downlineData() const { return community_.downlineData; }
    Json notices() const { return community_.notices; }
    std::int64_t unreadNoticeCount() const { return community_.unreadNoticeCount; }
    bool noticesLoading() const { return community_.noticesLoading; }

    // --- devices, orders, wallet, legal documents, referral, notices, tickets, rating ---------
    QCoro::Task<> loadDevices() { return accountListsSupply_.loadDevices(); }
    QCoro::Task<> loadCurrentDevice() { return accountListsSupply_.loadCurrentDevice(); }
    QCoro::Task<bool> removeDevice(std::string identifier) {
        return accountListsSupply_.removeDevice(std::move(identifier));
    }
    QCoro::Task<> loadOrders() { return accountListsSupply_.loadOrders(); }
    QCoro::Task<bool> cancelOrder(std::string id) {
        return accountListsSupply_.cancelOrder(std::move(id));
    }
    QCoro::Task<> loadWallet() { return accountListsSupply_.loadWallet(); }
    const std::string& walletId() const { return lists_.walletId; }

    // A read-only copy of the complete documents; calls made while a load runs share it.
    QCoro::Task<Json> loadLegalDocuments() { return legalSupply_.loadLegalDocuments(); }
    Json legalDocuments() const { return community_.legalDocuments; }
    bool legalDocumentsLoading() const { return legalSupply_.loadRunning(); }

    QCoro::Task<> loadReferralCode() { return referralSupply_.loadReferralCode(); }
    QCoro::Task<> loadReferralStats() { return referralSupply_.loadReferralStats(); }
    QCoro::Task<> loadDownline() { return referralSupply_.loadDownline(); }
    QCoro::Task<> loadCommissionHistory(bool force = false) {
        return referralSupply_.loadCommissionHistory(force);
    }
    std::map<std::int64_t, std::int64_t> downlineCountsByLevel() const {
        return referralSupply_.downlineCountsByLevel();
    }
    std::map<std::int64_t, std::int64_t> downlineCountsInPeriod() const {
        return referralSupply_.downlineCountsInPeriod();
    }

    QCoro::Task<bool> loadNotices() { return noticesSupport_.loadNotices(); }
    QCoro::Task<bool> loadUnreadNoticeCount() { return noticesSupport_.loadUnreadNoticeCount(); }
    QCoro::Task<bool> markNoticeRead(std::string id) {
        return noticesSupport_.markNoticeRead(std::move(id));
    }
    QCoro::Task<bool> markAllNoticesRead() { return noticesSupport_.markAllNoticesRead(); }
    QCoro::Task<bool> publishNotice(std::string title, std::string content) {
        return noticesSupport_.publishNotice(std::move(title), std::move(content), isAdmin());
    }
    QCoro::Task<Json> loadSupportTickets() { return noticesSupport_.loadSupportTickets(); }
    // Throws with the service's message (or "Support request failed") when refused.
    QCoro::Task<std::optional<Json>> submitSupportTicket(std::string subject, std::string content) {
        return noticesSupport_.submitSupportTicket(std::move(subject), std::move(content));
    }
    QCoro::Task<Json> replyToTicket(std::int64_t ticketId, std::string response) {
        return noticesSupport_.replyToTicket(ticketId, std::move(response));
    }
    QCoro::Task<std::optional<std::int64_t>> loadRating() { return noticesSupport_.loadRating(); }
    QCoro::Task<bool> submitRating(std::int64_t stars) {
        return noticesSupport_.submitRating(stars);
    }
    // --- end of devices ... rating ------------------------------------------------------------

    // --- membership, quota, tunnel configuration
    // --------------------------------------------------
    QCoro::Task<> refreshMembership() { return membership_.refreshMembership(); }
    void applyMembership(const Json& data) { membership_.applyMembership(data); }
    void restoreCachedMembership() { membership_.restoreCachedMembership(); }
    QCoro::Task<std::optional<std::string>> fetchTunnelConfig(bool useCache = true,
                                                              bool forceRefresh = false) {
        return membership_.fetchTunnelConfig(useCache, forceRefresh);
    }
    QCoro::Task<std::optional<std::string>> refreshTunnelConfig() {
        return membership_.refreshTunnelConfig();
    }
    QCoro::Task<std::optional<std::string>> getTunnelConfig() {
        return membership_.getTunnelConfig();
    }
    QCoro::Task<> storeTunnelConfig(std::string encoded) {
        return membership_.storeTunnelConfig(std::move(encoded));
    }
    bool isCountryRestricted(const std::string& country) const {
        return membership_.isCountryRestricted(country);
    }
    const std::optional<Json>& membership() const { return membership_.membership(); }
    bool membershipLoading() const { return core_.membershipLoading(); }
    std::optional<std::string> membershipExpiresAt() const {
        return membership_.membershipExpiresAt();
    }
    bool isMembershipExpired() const { return membership_.isMembershipExpired(); }
    bool isCachedMembershipExpired() const { return membership_.isCachedMembershipExpired(); }
    std::string membershipRemainingText(const RemainingTimeMessages& messages) const {
        return membership_.membershipRemainingText(messages);
    }
    bool trafficWarning() const { return membership_.trafficWarning(); }
    bool overQuota() const { return membership_.overQuota(); }
    std::int64_t trafficUsedGb() const { return membership_.trafficUsedGb(); }
    std::int64_t trafficCapGb() const { return membership_.trafficCapGb(); }
    const std::vector<std::string>& allowedCountries() const {
        return membership_.allowedCountries();
    }
    const std::string& trafficResetsAt() const { return membership_.trafficResetsAt(); }

    // --- servers and zones -----------------------------------------------------------------------
    QCoro::Task<> loadServers() { return zones_.loadServers(); }
    void selectZone(const std::string& name) { zones_.selectZone(name); }
    void setSelectedCountry(const std::string& text) { zones_.setSelectedCountry(text); }
    void restoreSelectedZone() { zones_.restoreSelectedZone(); }
    const Json& servers() const { return zones_.servers(); }
    const std::string& selectedCountry() const { return zones_.selectedCountry(); }
    bool autoZoneSelected() const { return zones_.autoZoneSelected(); }

    // --- catalog and rules -----------------------------------------------------------------------
    QCoro::Task<> loadBonuses(bool force = false) { return catalog_.loadBonuses(force); }
    QCoro::Task<> loadCatalog(bool force = false) { return catalog_.loadCatalog(force); }
    QCoro::Task<> refreshCatalog() { return catalog_.refreshCatalog(); }
    QCoro::Task<bool> claimBonus(std::string name) { return catalog_.claimBonus(std::move(name)); }
    QCoro::Task<> loadServiceRules() { return catalog_.loadServiceRules(); }
    QCoro::Task<> loadReferralRules() { return catalog_.loadReferralRules(); }
    QCoro::Task<> loadReferralDomains() { return catalog_.loadReferralDomains(); }
    const Json& products() const { return catalog_.products(); }
    const Json& bonuses() const { return catalog_.bonuses(); }
    bool bonusesLoading() const { return catalog_.bonusesLoading(); }
    bool bonusesInitialized() const { return bonusesInitialized_; }
    const Json& referralTiers() const { return catalog_.referralTiers(); }
    std::int64_t referralTierCount() const { return catalog_.referralTierCount(); }
    std::optional<std::int64_t> commissionRatePercent() const {
        return catalog_.commissionRatePercent();
    }
    const Json& serviceRules() const { return catalog_.serviceRules(); }
    std::int64_t serverCountOffset() const { return catalog_.serverCountOffset(); }
    std::vector<std::string> referralDomains() const { return catalog_.referralDomains(); }

    // --- account: sign-in, registration, guest, session checks, reset, deletion, logout ---
    // True when signed in; otherwise the reason is `lastError()`.
    QCoro::Task<bool> login(std::string identifier, std::string password,
                            std::optional<std::string> discoveringMessage,
                            DiscoveryFailureTexts failureTexts) {
        return account_.login(std::move(identifier), std::move(password),
                              std::move(discoveringMessage), std::move(failureTexts));
    }
    QCoro::Task<bool> registerAccount(std::optional<std::string> email, std::string password,
                                      RegistrationExtras extras = {}) {
        return account_.registerAccount(std::move(email), std::move(password), std::move(extras));
    }
    QCoro::Task<bool> sendRegistrationCode(std::string email, std::string password) {
        return account_.sendRegistrationCode(std::move(email), std::move(password));
    }
    // Silent: logs only; true when a guest account was made or a session already exists.
    QCoro::Task<bool> bootstrapGuestAccount() { return account_.bootstrapGuestAccount(); }
    QCoro::Task<> stopTunnelBeforeAuth() { return account_.stopTunnelBeforeAuth(); }
    QCoro::Task<bool> verifyAuthentication(bool quick = false) {
        return account_.verifyAuthentication(quick);
    }
    QCoro::Task<> refreshSession() { return account_.refreshSession(); }
    QCoro::Task<CodeRequestOutcome> sendPasswordResetCode(std::string email,
                                                          std::string newPassword) {
        return account_.sendPasswordResetCode(std::move(email), std::move(newPassword));
    }
    QCoro::Task<bool> resetPassword(std::string email, std::string code, std::string newPassword) {
        return account_.resetPassword(std::move(email), std::move(code), std::move(newPassword));
    }
    QCoro::Task<CodeRequestOutcome> sendAccountDeletionCode(std::string password) {
        return account_.sendAccountDeletionCode(std::move(password));
    }
    QCoro::Task<bool> deleteAccount(std::string code, std::string password) {
        return account_.deleteAccount(std::move(code), std::move(password));
    }
    QCoro::Task<bool> deleteUsernameAccount(std::string password) {
        return account_.deleteUsernameAccount(std::move(password));
    }
    // Never fails; the message tells whether the service session was revoked too.
    QCoro::Task<ResultMap> logout(bool localOnly = false) { return account_.logout(localOnly); }
    void resetState() { account_.resetState(); }
    // --- end of account ---------------------------------------------------------------------

    // --- the areas, for the operations that extend the provider
    // ------------------------------------
    ProviderCore& core() { return core_; }
    MembershipSupply& membershipArea() { return membership_; }
    ServerZones& zonesArea() { return zones_; }
    CatalogRules& catalogArea() { return catalog_; }
    AccountLists& accountLists() { return lists_; }
    CommunityState& communityState() { return community_; }

signals:
    void changed();

private:
    void subscribeToStreams();
    void takeUser(const UserMap& user);

    ProviderCore core_;
    AccountLists lists_;
    CommunityState community_;
    MembershipSupply membership_;
    ServerZones zones_;
    CatalogRules catalog_;
    ProviderAccount account_{*this};
    bool bonusesInitialized_ = false;
    std::function<void()> afterAuthenticatedData_;
    QMetaObject::Connection cacheConnection_;
    platform::AsyncBroadcast<UserMap>::Subscription userSubscription_;
    platform::AsyncBroadcast<Json>::Subscription deviceSubscription_;
    platform::AsyncBroadcast<Json>::Subscription orderSubscription_;
    // The device/order/wallet, legal, referral and notice/ticket/rating areas.
    AccountListsSupply accountListsSupply_{core_, lists_};
    LegalDocumentsSupply legalSupply_{core_, community_};
    ReferralSupply referralSupply_{core_, community_};
    NoticesSupport noticesSupport_{core_, community_};
};

} // namespace corvalin::api
