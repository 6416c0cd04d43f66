#pragma once

#include "platform/unix_fd.h"
#include "service/service_connection.h"
#include "service/service_wire.h"
#include "vpn_service.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::host::service {

// The window's side of a tunnel service's start, whoever brings the service up: a private
// folder for the service's socket (only this user, and root, can enter it), a fresh one-time
// token and the start channel, whose far end becomes the service's standard input. The start
// message goes out on it, the service answers there once it listens, and the window then
// connects, checks who listens and proves itself with the token.
class ServiceRendezvous {
public:
    static std::optional<ServiceRendezvous> open(std::string& failure);
    ServiceRendezvous(ServiceRendezvous&& other) noexcept;
    ServiceRendezvous& operator=(ServiceRendezvous&&) = delete;
    // Removes the socket's name (when the service left it) and the folder.
    ~ServiceRendezvous();

    const std::string& folder() const { return folder_; }
    const std::string& token() const { return token_; }

    // The service's end of the start channel, to become its standard input; once.
    platform::UniqueFd takeServiceEnd() { return std::move(serviceEnd_); }

    // Sends the start message; the channel buffers it until the service reads it.
    bool sendStartMessage(const TunnelFolders& folders);

    enum class Wait { Listening, ServiceEnded, TimedOut };
    // Waits for the service to say it listens. `starterEnded` is asked now and then: a prompt
    // that was refused ends without the service ever reading.
    Wait waitUntilListening(const std::function<bool()>& starterEnded, Deadline deadline);

    // Connects; the peer must run as `serviceUid`. Sends the token and reads the welcome.
    std::unique_ptr<ServiceConnection>
    connect(uid_t serviceUid, ServiceConnection::Handlers handlers, std::string& failure);

private:
    ServiceRendezvous() = default;

    std::string folder_;
    std::string token_;
    platform::UniqueFd windowEnd_;
    platform::UniqueFd serviceEnd_;
};

// 32 random bytes as lower-case hexadecimal; none when the system has no randomness to give.
std::optional<std::string> freshToken();

} // namespace corvalin::host::service
