#include "shop/wallet_supply.h"

#include "api/api_provider.h"
#include "shell/app_providers.h"
#include "shop/provider_wallet_supply.h"

namespace corvalin::shop {

WalletSupply* findWalletSupply(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    if (auto* supply = qobject_cast<WalletSupply*>(provider))
        return supply;
    if (auto* supply = provider->findChild<WalletSupply*>(QString(), Qt::FindDirectChildrenOnly))
        return supply;
    auto* api = qobject_cast<api::ApiProvider*>(provider);
    return api != nullptr ? new ProviderWalletSupply(*api, api) : nullptr;
}

} // namespace corvalin::shop
