#include "shell/ui/app_composition.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "api/tunnel_control.h"
#include "backend/cache_store.h"
#include "platform/engine_bindings.h"
#include "shell/app_objects.h"
#include "shell/ui/app_root.h"
#include "shop/provider_shop_supply.h"

#include <engine/app_context.h>

#include <QGuiApplication>
#include <QPalette>

namespace corvalin::shell {
namespace {

// The desktop's colour scheme as the toolkit's palette shows it: a dark window colour.
bool desktopPaletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The ApiProvider over the process's service, which carries the one endpoint-service layer
// (made at its first use and never destroyed: requests may still finish while the process
// ends).
ProvidedObject makeApiProvider(AppProviders& layer) {
    // Stands in for the tunnel controller until it joins the provider layer.
    static auto* tunnel = new api::StandInTunnelControl();

    auto* store = qobject_cast<backend::CacheStore*>(layer.obtain(AppObjectKind::cacheStore));
    layer.obtain(AppObjectKind::kwtProvider);
    auto provider = api::ApiProvider::create(api::ApiService::instance(), store, tunnel);
    api::ApiProvider* raw = provider.get();
    return ProvidedObject{std::move(provider), [raw] { raw->dispose(); }};
}

} // namespace

std::unique_ptr<QWidget> makeAppRoot(connection::KwtBridge&) {
    AppRootHost host;
    host.providers.createCacheStore = cacheStoreFactory(processCacheStoreParts());
    host.providers.createApiProvider = makeApiProvider;
    // The tunnel controller joins here when its area lands; until then its lookup answers none.
    if (platform::engineBound()) {
        host.postFrame = [](std::function<void()> callback) {
            platform::engineContext().addPostFrameCallback(std::move(callback));
        };
        host.sendTitle = brandingChannelSender(platform::appMessenger(), qApp);
    }
    host.session.isAuthenticated = [](QObject& provider) {
        auto* api = qobject_cast<api::ApiProvider*>(&provider);
        return api != nullptr && api->isAuthenticated();
    };
    host.systemPrefersDark = desktopPaletteIsDark;
    // The client's unauthorized hook goes through the session, which asks this root's prompt.
    api::ApiService::instance().setSignInPrompt(onAuthRequired);
    shop::installPriceTables(api::ApiService::instance().services());
    return std::make_unique<AppRoot>(std::move(host));
}

} // namespace corvalin::shell
