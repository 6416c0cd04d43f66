#pragma once

#include "quillnet/libquillnet.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillnet {

// The running services of the process, by handle. Each started service has a thread of its
// own that writes its log lines through the service's callback, as a real engine does.
class Services {
public:
    // A new service that is not started yet; its handle is > 0 and never reused.
    static int64_t create(QuillnetLogCallback logCallback, const std::string& summary);
    // None on success, else the error text.
    static std::optional<std::string> start(int64_t handle);
    // Removes the service (the handle is invalid afterwards); an error text when it was unknown.
    static std::optional<std::string> close(int64_t handle);
};

} // namespace quillnet
