#pragma once

#include <optional>
#include <string>

namespace corvalin::backend {

// Why reaching the service failed; the sign-in screens pick their explanation by it.
enum class DiscoveryFailureReason {
    noNetwork,
    cloudflareBlocked,
    bitlyBlocked,
    githubBlocked,
    serverUnreachable,
    unknown,
};

// "DiscoveryFailureReason." followed by the value's name.
std::string toString(DiscoveryFailureReason reason);
// The value's name alone, e.g. "serverUnreachable".
std::string reasonName(DiscoveryFailureReason reason);

struct DiscoveryFailure {
    DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
    std::optional<std::string> detail;
};

// "DiscoveryFailure(reason: <reason text>, detail: <detail or null>)".
std::string toString(const DiscoveryFailure& failure);

} // namespace corvalin::backend
