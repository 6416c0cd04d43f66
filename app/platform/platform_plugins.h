#pragma once

// The app's clients of the four native plug-ins, made once by the app's entry.

#include "platform/connectivity.h"
#include "platform/gallery.h"
#include "platform/share_facility.h"
#include "platform/url_launcher.h"

#include <memory>

namespace corvalin::platform {

struct PlatformPlugins {
    std::unique_ptr<Connectivity> connectivity;
    std::unique_ptr<Gallery> gallery;
    std::unique_ptr<ShareFacility> share;
    std::unique_ptr<UrlLauncher> urlLauncher;
};

// Clients over the host's channels on the app's end of the messenger.
PlatformPlugins channelPlatformPlugins(engine::BinaryMessenger& messenger, QObject* context);

// Fakes of all four, for tests of screens and flows.
PlatformPlugins fakePlatformPlugins();

} // namespace corvalin::platform
