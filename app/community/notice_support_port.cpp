#include "community/notice_support_port.h"

#include "api/api_provider.h"
#include "community/provider_notice_support_port.h"
#include "shell/app_providers.h"

namespace corvalin::community {

NoticeSupportPort* findNoticeSupportPort(const QObject* place,
                                         std::unique_ptr<NoticeSupportPort>& owned) {
    if (auto* installed = shell::findApiProvider<NoticeSupportPort>(place))
        return installed;
    // A port given to a part of the tree (the snapshot tool, the benchmark).
    for (const QObject* node = place; node != nullptr; node = node->parent()) {
        if (auto* local =
                node->findChild<NoticeSupportPort*>(QString(), Qt::FindDirectChildrenOnly))
            return local;
    }
    if (owned)
        return owned.get();
    if (auto* provider = shell::findApiProvider(place)) {
        owned =
            std::make_unique<ProviderNoticeSupportPort>(*provider, shell::findCacheStore(place));
        return owned.get();
    }
    return nullptr;
}

} // namespace corvalin::community
