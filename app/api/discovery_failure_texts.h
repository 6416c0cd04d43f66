#pragma once

#include "backend/discovery_failure.h"

#include <string>

namespace corvalin::api {

// What the sign-in screen tells the user when no API endpoint could be found: one text per
// reason discovery records, built by the screen from the current language table. Sign-in
// shows the text of the last recorded reason, the unknown one when none is recorded.
struct DiscoveryFailureTexts {
    std::string noNetwork;
    std::string cloudflareBlocked;
    std::string bitlyBlocked;
    std::string githubBlocked;
    std::string serverUnreachable;
    std::string unknown;

    const std::string& textFor(backend::DiscoveryFailureReason reason) const {
        using Reason = backend::DiscoveryFailureReason;
        switch (reason) {
        case Reason::noNetwork:
            return noNetwork;
        case Reason::cloudflareBlocked:
            return cloudflareBlocked;
        case Reason::bitlyBlocked:
            return bitlyBlocked;
        case Reason::githubBlocked:
            return githubBlocked;
        case Reason::serverUnreachable:
            return serverUnreachable;
        case Reason::unknown:
            break;
        }
        return unknown;
    }
};

} // namespace corvalin::api
