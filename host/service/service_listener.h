#pragma once

#include "platform/unix_fd.h"
#include "service/service_wire.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace corvalin::host::service {

// The tunnel service's listening socket in the window's private folder, and the check of who
// connects: only a peer running as the user who started the service (its credentials as the
// kernel reports them) that sends the one-time token within a few seconds. Every other peer is
// turned away and written to standard error.
class ServiceListener {
public:
    // Listens at <folder>/tunnel.sock. The folder must be a folder (not a link) of `owner`
    // that nobody else may enter.
    static std::optional<ServiceListener> open(const std::string& folder, uid_t owner,
                                               std::string& failure);
    ServiceListener(ServiceListener&& other) noexcept;
    ServiceListener& operator=(ServiceListener&&) = delete;
    // Closes the socket and removes its name.
    ~ServiceListener();

    // The window's connection, once a peer passed both checks; invalid when `startChannel`
    // ends first (the window is gone), the deadline passes, or too many peers were refused.
    platform::UniqueFd acceptWindow(uid_t uid, const std::string& token, int startChannel,
                                    Deadline deadline);

private:
    ServiceListener() = default;
    bool admits(int peer, uid_t uid, const std::string& token);

    platform::UniqueFd socket_;
    std::string path_;
};

// Compares two texts in a time that does not depend on where they first differ.
bool sameSecret(const std::string& a, const std::string& b);

} // namespace corvalin::host::service
