#include "native_plugins.h"

#include "connectivity_plugin.h"
#include "connectivity_probe.h"
#include "gallery_plugin.h"
#include "share_plugin.h"
#include "url_opener_plugin.h"

#include <QPointer>

#include <iostream>

namespace corvalin::plugins {
namespace {
// Route changes come in bursts; this is how long one has to be quiet before we look again.
constexpr std::chrono::milliseconds kConnectivitySettleTime{250};
} // namespace

PluginInstance registerConnectivityPlugin(engine::PluginRegistrar& registrar) {
    auto changes = std::make_unique<RouteNetlinkSource>();
    if (!changes->error().empty())
        std::cerr << "[Connectivity] " << changes->error() << "; changes will not be reported\n";
    return std::make_unique<ConnectivityPlugin>(
        registrar.messenger(), registrar.context(),
        [probe = ConnectivityProbe("/")] { return probe.currentKinds(); }, std::move(changes),
        kConnectivitySettleTime);
}

PluginInstance registerGallerySavePlugin(engine::PluginRegistrar& registrar) {
    return std::make_unique<GalleryPlugin>(registrar.messenger(), registrar.context(),
                                           GalleryStore(GalleryStore::defaultPicturesFolder()));
}

PluginInstance registerShareSheetPlugin(engine::PluginRegistrar& registrar) {
    auto saver = [store = GalleryStore(GalleryStore::defaultPicturesFolder())](
                     const std::vector<std::uint8_t>& bytes, const std::string& name) {
        return store.saveImage(bytes, kImageAlbum, name);
    };
    QPointer<QWidget> view = registrar.view();
    return std::make_unique<ShareSheetPlugin>(registrar.messenger(), registrar.context(),
                                              std::move(saver),
                                              [view]() -> QWidget* { return view.data(); });
}

PluginInstance registerUrlOpenerPlugin(engine::PluginRegistrar& registrar) {
    return std::make_unique<UrlOpenerPlugin>(registrar.messenger(), registrar.context(),
                                             UrlOpenerPlugin::desktopOpener());
}

const std::array<NativePlugin, 4>& nativePlugins() {
    static const std::array<NativePlugin, 4> plugins{{
        {"ConnectivityPlugin", &registerConnectivityPlugin},
        {"GallerySavePlugin", &registerGallerySavePlugin},
        {"ShareSheetPlugin", &registerShareSheetPlugin},
        {"UrlOpenerPlugin", &registerUrlOpenerPlugin},
    }};
    return plugins;
}

} // namespace corvalin::plugins
