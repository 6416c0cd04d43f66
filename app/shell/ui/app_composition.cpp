#include "shell/ui/app_composition.h"

#include "api/api_provider.h"
#include "backend/api_client.h"
#include "platform/engine_bindings.h"
#include "shell/app_objects.h"
#include "shell/ui/app_root.h"

#include <engine/app_context.h>

#include <QGuiApplication>
#include <QPalette>

namespace corvalin::shell {
namespace {

// The desktop's colour scheme as the toolkit's palette shows it: a dark window colour.
bool desktopPaletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

std::unique_ptr<QWidget> makeAppRoot(connection::KwtBridge&) {
    AppRootHost host;
    host.providers.createCacheStore = cacheStoreFactory(processCacheStoreParts());
    // The tunnel controller and the ApiProvider join here as their areas land; until then the
    // lookups of those two answer none and the guard treats the user as signed out.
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
    backend::ApiClient::instance().setOnUnauthorized(onAuthRequired);
    return std::make_unique<AppRoot>(std::move(host));
}

} // namespace corvalin::shell
