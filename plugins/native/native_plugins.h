#pragma once

// Registration of the four native plug-ins. The host asks the engine for a registrar under
// each plug-in's name, in the order of `nativePlugins()`, and keeps what the registration
// returns until before the engine ends.

#include <engine/registrar.h>

#include <QObject>

#include <array>
#include <memory>

namespace corvalin::plugins {

using PluginInstance = std::unique_ptr<QObject>;

PluginInstance registerConnectivityPlugin(engine::PluginRegistrar& registrar);
PluginInstance registerGallerySavePlugin(engine::PluginRegistrar& registrar);
PluginInstance registerShareSheetPlugin(engine::PluginRegistrar& registrar);
PluginInstance registerUrlOpenerPlugin(engine::PluginRegistrar& registrar);

struct NativePlugin {
    const char* name;
    PluginInstance (*registerWith)(engine::PluginRegistrar& registrar);
};

// Network connectivity, gallery save, share sheet, URL opening: the order of registration.
const std::array<NativePlugin, 4>& nativePlugins();

// The album that shared and saved images go to.
inline constexpr const char* kImageAlbum = "Corvalin";

} // namespace corvalin::plugins
