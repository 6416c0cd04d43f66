#pragma once

#include "platform/unix_fd.h"
#include "service/service_messages.h"
#include "tunnel_library.h"
#include "vpn_service.h"

#include <engine/value.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace corvalin::host::service {

// The service's sending end of its connection to the window: one message at a time, never one
// above the limit. After close() or a failed write it sends nothing more; it does not own the
// socket, which its owner closes only after close().
class ServiceOutlet {
public:
    explicit ServiceOutlet(int socket) : socket_(socket) {}
    // False when nothing was sent (closed, or the write failed: the window is gone).
    bool send(const engine::Value& message);
    void close();

private:
    std::mutex mutex_;
    int socket_;
    bool closed_ = false;
};

// One tunnel service's work for its window, over a connection whose peer has been checked:
// serves the window's requests with one VPNService, one at a time in the order sent, sends
// every status change before the reply of the request that made it, and ends when the
// window's side closes, dies or breaks the channel's rules. The tunnel is stopped before run()
// returns.
class ServiceSession {
public:
    ServiceSession(platform::UniqueFd connection, const TunnelLibrary& library,
                   TunnelFolders folders);
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // For the debug-log texts that go to the window; usable from any thread, also after the
    // session has ended (it then sends nothing).
    const std::shared_ptr<ServiceOutlet>& outlet() const { return outlet_; }

    // Serves until the window's side is gone. `onWindowGone` runs once as soon as that is
    // noticed, while a request under way may still run; then the tunnel is stopped.
    void run(const std::function<void()>& onWindowGone = {});

private:
    void work();
    void handle(const Request& request);

    platform::UniqueFd connection_;
    std::shared_ptr<ServiceOutlet> outlet_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Request> queue_;
    bool windowGone_ = false;
    // Last: its destruction may still hand status changes to the outlet.
    VPNService vpn_;
};

} // namespace corvalin::host::service
