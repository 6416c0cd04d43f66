#include "platform/app_connectivity.h"

#include "platform/engine_bindings.h"

namespace corvalin::platform {

Connectivity* appConnectivity() {
    if (!engineBound())
        return nullptr;
    // Never destroyed: the engine's messenger ends before static objects do.
    static auto* context = new QObject();
    static auto* connectivity = new ChannelConnectivity(appMessenger(), context);
    return connectivity;
}

} // namespace corvalin::platform
