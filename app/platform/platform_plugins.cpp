#include "platform/platform_plugins.h"

namespace corvalin::platform {

PlatformPlugins channelPlatformPlugins(engine::BinaryMessenger& messenger, QObject* context) {
    return PlatformPlugins{std::make_unique<ChannelConnectivity>(messenger, context),
                           std::make_unique<ChannelGallery>(messenger, context),
                           std::make_unique<ChannelShareFacility>(messenger, context),
                           std::make_unique<ChannelUrlLauncher>(messenger, context)};
}

PlatformPlugins fakePlatformPlugins() {
    return PlatformPlugins{std::make_unique<FakeConnectivity>(), std::make_unique<FakeGallery>(),
                           std::make_unique<FakeShareFacility>(),
                           std::make_unique<RecordingUrlLauncher>()};
}

} // namespace corvalin::platform
