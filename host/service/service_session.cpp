#include "service/service_session.h"

#include "console_lines.h"
#include "service/service_wire.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

namespace corvalin::host::service {
namespace {

// A window that reads nothing for this long counts as gone.
constexpr timeval kSendTimeout{10, 0};

void logSession(const std::string& text) {
    writeConsoleErrorLine("[TunnelService] " + text);
}

} // namespace

bool ServiceOutlet::send(const engine::Value& message) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    if (writeFrame(socket_, message, kMaxServiceMessageBytes))
        return true;
    closed_ = true;
    // The reader then finds the channel at its end and the session ends.
    ::shutdown(socket_, SHUT_RDWR);
    return false;
}

void ServiceOutlet::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

ServiceSession::ServiceSession(platform::UniqueFd connection, const TunnelLibrary& library,
                               TunnelFolders folders)
    : connection_(std::move(connection)),
      outlet_(std::make_shared<ServiceOutlet>(connection_.get())),
      vpn_(library, std::move(folders)) {
    ::setsockopt(connection_.get(), SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
    vpn_.setStatusCallback(
        [outlet = outlet_](const std::string& status) { outlet->send(encodeStatus(status)); });
}

ServiceSession::~ServiceSession() {
    outlet_->close();
}

void ServiceSession::run(const std::function<void()>& onWindowGone) {
    std::thread worker([this] { work(); });
    std::string ending;
    for (;;) {
        ReceivedFrame frame = readFrame(connection_.get(), kMaxRequestBytes);
        if (frame.error != FrameError::None) {
            ending = describeFrameError(frame.error);
            break;
        }
        std::optional<Request> request = parseRequest(*frame.message);
        if (!request) {
            ending = "a malformed request";
            break;
        }
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(std::move(*request));
        }
        queueChanged_.notify_all();
    }
    logSession("The window's side is gone (" + ending + "); stopping the tunnel");
    {
        std::lock_guard lock(queueMutex_);
        windowGone_ = true;
        queue_.clear(); // what the window asked for before it went is not done any more
    }
    queueChanged_.notify_all();
    outlet_->close();
    ::shutdown(connection_.get(), SHUT_RDWR);
    if (onWindowGone)
        onWindowGone();
    worker.join(); // a start under way finishes first
    vpn_.stopTunnel();
}

void ServiceSession::work() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return windowGone_ || !queue_.empty(); });
            if (windowGone_)
                return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        handle(request);
    }
}

void ServiceSession::handle(const Request& request) {
    switch (request.method) {
    case Method::Start: {
        const bool started = vpn_.startTunnel(request.configuration);
        vpn_.flushStatus(); // the start's status changes go out before its reply
        outlet_->send(encodeReply(request.id, started));
        return;
    }
    case Method::Stop: {
        const bool stopped = vpn_.stopTunnel();
        vpn_.flushStatus();
        outlet_->send(encodeReply(request.id, stopped));
        return;
    }
    case Method::Status:
        outlet_->send(encodeStatusReply(request.id, vpn_.currentStatus()));
        return;
    }
}

} // namespace corvalin::host::service
