#include "backend/discovery_failure.h"

namespace corvalin::backend {

std::string reasonName(DiscoveryFailureReason reason) {
    switch (reason) {
    case DiscoveryFailureReason::noNetwork:
        return "noNetwork";
    case DiscoveryFailureReason::cloudflareBlocked:
        return "cloudflareBlocked";
    case DiscoveryFailureReason::bitlyBlocked:
        return "bitlyBlocked";
    case DiscoveryFailureReason::githubBlocked:
        return "githubBlocked";
    case DiscoveryFailureReason::serverUnreachable:
        return "serverUnreachable";
    case DiscoveryFailureReason::unknown:
        break;
    }
    return "unknown";
}

std::string toString(DiscoveryFailureReason reason) {
    return "DiscoveryFailureReason." + reasonName(reason);
}

std::string toString(const DiscoveryFailure& failure) {
    return "DiscoveryFailure(reason: " + toString(failure.reason) +
           ", detail: " + failure.detail.value_or("null") + ")";
}

} // namespace corvalin::backend
