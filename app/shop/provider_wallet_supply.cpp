/*
 * Adapts the app-wide provider to the wallet's supply interface, reading balances, transactions
 * and rules from it at each call. Loads hand back the provider's tasks. Withdrawals take another
 * path: they prepare the session's REST client and send the request from here, with no wallet
 * reload afterwards.
 */
#include "shop/provider_wallet_supply.h"

#include "api/api_provider.h"
#include "api/endpoint_groups_shop.h"
#include "backend/api_client.h"

namespace corvalin::shop {

ProviderWalletSupply::ProviderWalletSupply(api::ApiProvider& provider, QObject* parent)
    : WalletSupply(parent), provider_(provider) {
    // Re-emits the provider's signal as this supply's own. The provider must outlive this object,
    // which keeps only a reference to it.
    connect(&provider, &api::ApiProvider::changed, this, &WalletSupply::changed);
}

bool ProviderWalletSupply::isAuthenticated() const {
    return provider_.isAuthenticated();
}
std::optional<std::string> ProviderWalletSupply::authToken() const {
    return provider_.authToken();
}
std::int64_t ProviderWalletSupply::walletBalance() const {
    return provider_.walletBalance();
}
std::int64_t ProviderWalletSupply::clearingBalance() const {
    return provider_.clearingBalance();
}
std::int64_t ProviderWalletSupply::availableBalance() const {
    return provider_.availableBalance();
}
std::string ProviderWalletSupply::walletId() const {
    return provider_.walletId();
}
Json ProviderWalletSupply::walletTransactions() const {
    return provider_.walletTransactions();
}
Json ProviderWalletSupply::products() const {
    return provider_.products();
}
bool ProviderWalletSupply::isLoading() const {
    return provider_.isLoading();
}
Json ProviderWalletSupply::serviceRules() const {
    return provider_.serviceRules();
}

QCoro::Task<> ProviderWalletSupply::loadWallet() {
    return provider_.loadWallet();
}
QCoro::Task<> ProviderWalletSupply::loadReferralRules() {
    return provider_.loadReferralRules();
}

QCoro::Task<WithdrawalAnswer> ProviderWalletSupply::withdraw(api::WithdrawalRequest request,
                                                             std::string token) {
    backend::ApiClient& client = provider_.core().session().apiClient();
    // The endpoint is settled first because this step may suspend. The token and room id are then
    // set with no suspension before the request starts, so other work on this thread cannot change
    // the client in between.
    if (!client.hasEndpoint())
        co_await client.ensureEndpoint();
    client.setToken(token);
    client.installRoomId();
    // A PUT is never sent twice by the request routine, so a lost answer cannot make a
    // second withdrawal.
    auto response = co_await api::WalletApi(client).withdraw(request);
    // The service's code is passed on unchanged; deciding what counts as success is left to the
    // caller.
    co_return WithdrawalAnswer{response.code, std::move(response.message)};
}

} // namespace corvalin::shop
