#include "account/account_port.h"

#include "shell/app_providers.h"

namespace corvalin::account {

AccountPort* findAccountPort(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    if (auto* port = qobject_cast<AccountPort*>(provider))
        return port;
    // The ApiProvider's port lives as its child, made at the first lookup.
    return provider->findChild<AccountPort*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace corvalin::account
