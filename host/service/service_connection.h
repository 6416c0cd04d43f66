#pragma once

#include "platform/unix_fd.h"
#include "service/service_messages.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace corvalin::host::service {

// The window's side of its connection to the tunnel service, after the welcome. Requests go
// out one per call and wait for their reply; a thread of its own reads what the service sends
// and hands status changes and log texts on, in the order sent. Anything the service sends
// that breaks the channel's rules (too large, malformed, a reply nobody asked for) closes the
// connection, as does the service's end; every waiting request then gets no answer, and when
// the tunnel was not reported stopped, one last "STOPPED" is handed on: a service that is
// gone has stopped its tunnel (it stops it before it ends, and the system closes what a
// crashed one held).
class ServiceConnection {
public:
    struct Handlers {
        // Both run on the reading thread, one call at a time, in the order the service sent.
        std::function<void(const std::string& status)> onStatus;
        std::function<void(std::string_view text)> onLog;
    };

    // `servicePid`: the peer's process, as the kernel reported it at the connect.
    ServiceConnection(platform::UniqueFd socket, bool rights, pid_t servicePid, Handlers handlers);
    // Closes the connection (the service then stops its tunnel and ends) and waits for the
    // reading thread. Not from inside a handler.
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // The service may configure the network (its answer in the welcome).
    bool hasRights() const { return rights_; }
    pid_t servicePid() const { return servicePid_; }
    bool alive() const;

    // None when the service is gone, or (start) the configuration is above the channel's limit.
    std::optional<bool> start(const std::string& configuration);
    std::optional<bool> stop();
    std::optional<std::string> status();

    // Ends the connection; the service stops its tunnel and ends.
    void close();

private:
    std::optional<ServiceMessage> request(Request request);
    void readLoop();
    // Ends the connection from the reading thread.
    void lose(const std::string& reason);

    platform::UniqueFd socket_;
    const bool rights_;
    const pid_t servicePid_;
    Handlers handlers_;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool closed_ = false;
    std::int64_t nextId_ = 1;
    // Requests sent and not yet answered; the answer lands here.
    std::map<std::int64_t, std::optional<ServiceMessage>> pending_;
    std::string lastStatus_;
    std::mutex writeMutex_;
    std::thread reader_;
};

} // namespace corvalin::host::service
