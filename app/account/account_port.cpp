/*
 * Finds the account port for a screen and covers the case where there is none. findAccountPort()
 * gives the port or null, and the two helpers turn null into no error or a message to the user.
 */
#include "account/account_port.h"

#include "account/account_screen_hooks.h"
#include "account/provider_account_port.h"
#include "api/api_provider.h"
#include "shell/app_providers.h"
#include "texts/app_localizations.h"

namespace corvalin::account {

std::optional<std::string> lastErrorOf(const AccountPort* port) {
    return port != nullptr ? port->lastError() : std::nullopt;
}

// Null is still returned after the message, so the caller must check it before the call.
AccountPort* portOrUnavailable(AccountPort* port, AccountScreenHooks& hooks,
                               const texts::AppLocalizations& texts) {
    if (port == nullptr)
        hooks.showError(std::string(texts.serviceUnavailable()));
    return port;
}

AccountPort* findAccountPort(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    // A provider that is itself a port wins, then a direct child; only a real ApiProvider gets a
    // new port.
    if (auto* port = qobject_cast<AccountPort*>(provider))
        return port;
    // The ApiProvider's port lives as its child, made at the first lookup.
    if (auto* port = provider->findChild<AccountPort*>(QString(), Qt::FindDirectChildrenOnly))
        return port;
    auto* api = qobject_cast<api::ApiProvider*>(provider);
    return api != nullptr ? new ProviderAccountPort(*api) : nullptr;
}

} // namespace corvalin::account
