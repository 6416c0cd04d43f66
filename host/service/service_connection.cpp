#include "service/service_connection.h"

#include "console_lines.h"
#include "service/service_wire.h"

#include <corvalin/tunnel_protocol.h>

#include <sys/socket.h>

namespace corvalin::host::service {
namespace {

using tunnel_protocol::status::kStopped;

} // namespace

ServiceConnection::ServiceConnection(platform::UniqueFd socket, bool rights, pid_t servicePid,
                                     Handlers handlers)
    : socket_(std::move(socket)), rights_(rights), servicePid_(servicePid),
      handlers_(std::move(handlers)), lastStatus_(kStopped) {
    reader_ = std::thread([this] { readLoop(); });
}

ServiceConnection::~ServiceConnection() {
    close();
    reader_.join();
}

bool ServiceConnection::alive() const {
    std::lock_guard lock(mutex_);
    return !closed_;
}

void ServiceConnection::close() {
    // The reading thread finds the end, answers what waits and ends.
    ::shutdown(socket_.get(), SHUT_RDWR);
}

std::optional<bool> ServiceConnection::start(const std::string& configuration) {
    if (configuration.size() > kMaxConfigurationBytes) {
        writeConsoleErrorLine("[TunnelService] The configuration is above the channel's limit");
        return std::nullopt;
    }
    const auto reply = request({0, Method::Start, configuration});
    return reply ? reply->succeeded : std::nullopt;
}

std::optional<bool> ServiceConnection::stop() {
    const auto reply = request({0, Method::Stop, {}});
    return reply ? reply->succeeded : std::nullopt;
}

std::optional<std::string> ServiceConnection::status() {
    const auto reply = request({0, Method::Status, {}});
    if (!reply || reply->succeeded)
        return std::nullopt;
    return reply->text;
}

std::optional<ServiceMessage> ServiceConnection::request(Request request) {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return std::nullopt;
        request.id = nextId_++;
        pending_.emplace(request.id, std::nullopt);
    }
    bool sent = false;
    {
        std::lock_guard writing(writeMutex_);
        sent = writeFrame(socket_.get(), encodeRequest(request), kMaxRequestBytes);
    }
    // A failed send means the service is gone; the reading thread finds the end and answers.
    if (!sent)
        close();
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return closed_ || pending_.at(request.id).has_value(); });
    std::optional<ServiceMessage> reply = std::move(pending_.at(request.id));
    pending_.erase(request.id);
    // A start or stop is answered with a result, a status question with the status; the other
    // answer to either counts as none.
    if (reply && (request.method == Method::Status) == reply->succeeded.has_value())
        return std::nullopt;
    return reply;
}

void ServiceConnection::readLoop() {
    for (;;) {
        ReceivedFrame frame = readFrame(socket_.get(), kMaxServiceMessageBytes);
        if (frame.error != FrameError::None) {
            lose(frame.error == FrameError::Closed ? std::string()
                                                   : describeFrameError(frame.error));
            break;
        }
        std::optional<ServiceMessage> message = parseServiceMessage(*frame.message);
        if (!message) {
            lose("a malformed message");
            break;
        }
        switch (message->kind) {
        case ServiceMessage::Kind::Status: {
            {
                std::lock_guard lock(mutex_);
                lastStatus_ = message->text;
            }
            if (handlers_.onStatus)
                handlers_.onStatus(message->text);
            continue;
        }
        case ServiceMessage::Kind::Log:
            if (handlers_.onLog)
                handlers_.onLog(message->text);
            continue;
        case ServiceMessage::Kind::Reply: {
            std::unique_lock lock(mutex_);
            const auto waiting = pending_.find(message->id);
            if (waiting == pending_.end() || waiting->second) {
                lock.unlock();
                lose("a reply nobody asked for");
                return;
            }
            waiting->second = std::move(*message);
            answered_.notify_all();
            continue;
        }
        }
    }
}

void ServiceConnection::lose(const std::string& reason) {
    // Only the reading thread comes here, once: it ends right after.
    bool reportStopped = false;
    {
        std::lock_guard lock(mutex_);
        reportStopped = lastStatus_ != kStopped;
        lastStatus_ = kStopped;
    }
    ::shutdown(socket_.get(), SHUT_RDWR);
    writeConsoleErrorLine(reason.empty() ? "[TunnelService] The tunnel service ended"
                                         : "[TunnelService] Closed the channel to the tunnel "
                                           "service: " +
                                               reason);
    // The last status goes out before the waiting requests learn there is no answer, as a
    // reply always comes after the events before it.
    if (reportStopped && handlers_.onStatus)
        handlers_.onStatus(kStopped);
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    answered_.notify_all();
}

} // namespace corvalin::host::service
