#pragma once

#include "backend/network_manager.h"
#include "platform/http_transport.h"

#include <optional>
#include <string>

namespace corvalin::backend {

// The outcome of one bounded GET of discovery: the answer, or the error's text.
struct NetworkManager::Fetched {
    std::optional<platform::HttpResponse> response;
    std::string error;
};

} // namespace corvalin::backend
