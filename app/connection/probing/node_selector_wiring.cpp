/*
 * Builds the set of callbacks through which the node selector reads the app's state, so it needs
 * no direct tie to those objects. The Qt objects are captured as `QPointer`s and tested at each
 * call, since they may be destroyed before the selector. Change notices go through `listenTo`,
 * which returns the function that ends the subscription.
 */
#include "connection/probing/node_selector_wiring.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/kwt_bridge.h"

#include <QPointer>

namespace corvalin::connection {

namespace {
template <typename Sender>
std::function<StopListening(std::function<void()>)> listenTo(QPointer<Sender> sender) {
    return [sender](std::function<void()> onChange) {
        if (!sender)
            return StopListening([] {});
        // The sender is also the context object, so Qt drops the connection when the sender is
        // destroyed; calling the stop function after that does nothing.
        auto connection = std::make_shared<QMetaObject::Connection>(
            QObject::connect(sender.data(), &Sender::changed, sender.data(), std::move(onChange)));
        return StopListening([connection] { QObject::disconnect(*connection); });
    };
}
} // namespace

NodeSelectorContext nodeSelectorContextFor(KwtProvider* controller, backend::CacheStore* store,
                                           api::ApiProvider* api, KwtBridge& bridge) {
    QPointer<KwtProvider> watched(controller);
    QPointer<backend::CacheStore> cache(store);
    QPointer<api::ApiProvider> provider(api);
    NodeSelectorContext context;
    context.statusText = [watched] {
        return watched ? watched->tunnelStatus() : std::string(tunnel_status::kStopped);
    };
    context.isBusy = [watched] { return watched && watched->serviceBusy(); };
    context.listenToController = listenTo(watched);
    context.encodedConfig = [cache] {
        return cache ? cache->encodedConfig() : std::optional<std::string>();
    };
    context.selectedZone = [cache] {
        return cache ? cache->selectedZone() : std::optional<std::string>();
    };
    context.settingsReady = [cache]() -> QCoro::Task<> {
        if (cache)
            co_await cache->ready();
    };
    context.listenToCacheStore = listenTo(cache);
    context.isCountryRestricted = [provider](const std::string& country) {
        return provider && provider->isCountryRestricted(country);
    };
    // The bridge is captured by plain reference with no liveness test, so it must outlive the
    // context and every copy of this callback.
    context.fetchNativeStatus = [&bridge]() { return bridge.getKwtStatus(); };
    return context;
}

} // namespace corvalin::connection
