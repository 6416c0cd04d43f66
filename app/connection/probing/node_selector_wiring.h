#pragma once

#include "connection/probing/node_selector.h"

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::connection {

class KwtBridge;
class KwtProvider;

// The selector's view of the app's state objects: the controller's status, busy flag and
// changes, the cache store's configuration, zone, readiness and changes, the membership's
// country test and the host's status question. Each object is held weakly; one that is gone
// reads as none (status "STOPPED", not busy, no configuration, no restriction).
NodeSelectorContext nodeSelectorContextFor(KwtProvider* controller, backend::CacheStore* store,
                                           api::ApiProvider* api, KwtBridge& bridge);

} // namespace corvalin::connection
