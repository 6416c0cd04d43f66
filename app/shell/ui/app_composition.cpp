#include "shell/ui/app_composition.h"

#include "api/api_provider.h"
#include "api/api_service.h"
#include "api/tunnel_control.h"
#include "backend/cache_store.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/probing/node_selector_wiring.h"
#include "connection/probing/tunnel_event_monitor.h"
#include "desktop/color_scheme.h"
#include "desktop/desktop_color_scheme.h"
#include "platform/engine_bindings.h"
#include "shell/app_objects.h"
#include "shell/process_objects.h"
#include "shell/ui/app_root.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/user_messages.h"
#include "shop/provider_shop_supply.h"

#include <engine/app_context.h>

#include <QGuiApplication>
#include <QPalette>

namespace corvalin::shell {
namespace {

// The desktop's colour scheme as the toolkit's palette shows it: a dark window colour. It
// stands in until the desktop portal answers, and for good on a desktop without one.
bool desktopPaletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// The system theme mode follows the desktop's colour-scheme setting from the portal's first
// answer on, and every change of it; an unreadable answer changes nothing.
void followDesktopColorScheme(AppRoot& root) {
    auto* scheme = new desktop::DesktopColorScheme(&root);
    QObject::connect(scheme, &desktop::DesktopColorScheme::changed, &root,
                     [&root](std::optional<desktop::ColorSchemePreference> preference) {
                         if (const std::optional<bool> dark = desktop::prefersDark(preference))
                             root.setSystemPrefersDark(*dark);
                     });
    scheme->start();
}

// The tunnel controller over the process's bridge.
AppProviders::Factory kwtProviderFactory(connection::KwtBridge& bridge) {
    return [&bridge](AppProviders&) {
        auto controller = std::make_unique<connection::KwtProvider>(bridge);
        connection::KwtProvider* raw = controller.get();
        return ProvidedObject{std::move(controller), [raw] { raw->dispose(); }};
    };
}

// The ApiProvider over the process's service, which carries the one endpoint-service layer.
// It stops the tunnel through the controller; the event monitor is attached to the
// controller here, for the life of the process, after the node selector (which also puts its
// member order into the configuration's preparation), in the order the app starts them.
ProvidedObject makeApiProvider(AppProviders& layer, api::ApiService& service,
                               connection::KwtBridge& bridge) {
    auto* store = qobject_cast<backend::CacheStore*>(layer.obtain(AppObjectKind::cacheStore));
    auto* controller =
        qobject_cast<connection::KwtProvider*>(layer.obtain(AppObjectKind::kwtProvider));
    auto provider = api::ApiProvider::create(service, store, controller);
    connection::wireNodeSelector(
        connection::NodeSelector::instance(),
        connection::nodeSelectorContextFor(controller, store, provider.get(), bridge));
    if (controller != nullptr) {
        QPointer<connection::KwtProvider> watched(controller);
        connection::TunnelEventMonitor::instance().attachTunnelMonitor(
            controller, [watched]() -> std::string {
                return watched ? watched->tunnelStatus() : connection::tunnel_status::kStopped;
            });
    }
    api::ApiProvider* raw = provider.get();
    return ProvidedObject{std::move(provider), [raw] { raw->dispose(); }};
}

// Messages of the widget-free flows go to the window's messenger.
void showFlowMessage(const UserMessage& message) {
    showKwtMessage(qobject_cast<QWidget*>(message.context), message.text, message.type,
                   message.duration);
}

} // namespace

std::unique_ptr<QWidget> makeAppRoot(ProcessObjects& objects) {
    AppRootHost host;
    api::ApiService& service = objects.apiService();
    connection::KwtBridge& bridge = objects.kwtBridge();
    // The order of making: cache store, tunnel controller, ApiProvider.
    host.providers.createCacheStore = cacheStoreFactory(objects.cacheStoreParts());
    host.providers.createKwtProvider = kwtProviderFactory(bridge);
    host.providers.createApiProvider = [&service, &bridge](AppProviders& layer) {
        return makeApiProvider(layer, service, bridge);
    };
    setUserMessageSink(showFlowMessage);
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
    // The prompt signs out on this computer only: the service already refused the session.
    host.session.signOutLocally = [](QObject& provider) -> QCoro::Task<> {
        if (auto* api = qobject_cast<api::ApiProvider*>(&provider)) {
            auto loggedOut = api->logout(true);
            co_await std::move(loggedOut);
        }
    };
    host.systemPrefersDark = desktopPaletteIsDark;
    // The client's unauthorized hook goes through the session, which asks this root's prompt.
    service.setSignInPrompt(onAuthRequired);
    shop::installPriceTables(service.services());
    auto root = std::make_unique<AppRoot>(std::move(host));
    followDesktopColorScheme(*root);
    return root;
}

} // namespace corvalin::shell
