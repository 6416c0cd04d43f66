#include "service/service_wire.h"

#include <engine/codec.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace corvalin::host::service {
namespace {

constexpr std::size_t kLengthBytes = 4;

// Waits until `fd` can be read; false when the deadline passed or the wait failed. Bytes that
// are there already are always found, also at the deadline.
bool waitReadable(int fd, const std::optional<Deadline>& deadline, FrameError& error) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
        }
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR) {
            error = FrameError::Failed;
            return false;
        }
        if (ready == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
            error = FrameError::TimedOut;
            return false;
        }
    }
}

bool readExactly(int fd, std::uint8_t* into, std::size_t count,
                 const std::optional<Deadline>& deadline, FrameError& error) {
    std::size_t done = 0;
    while (done < count) {
        if (!waitReadable(fd, deadline, error))
            return false;
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got == 0) {
            error = FrameError::Closed;
            return false;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errno == ECONNRESET ? FrameError::Closed : FrameError::Failed;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t sent = ::send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

ReceivedFrame readFrame(int fd, std::size_t maxBytes, std::optional<Deadline> deadline) {
    ReceivedFrame frame;
    std::array<std::uint8_t, kLengthBytes> header{};
    if (!readExactly(fd, header.data(), header.size(), deadline, frame.error))
        return frame;
    const std::uint32_t length = static_cast<std::uint32_t>(header[0]) |
                                 (static_cast<std::uint32_t>(header[1]) << 8) |
                                 (static_cast<std::uint32_t>(header[2]) << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    if (length > maxBytes) {
        frame.error = FrameError::TooLarge;
        return frame;
    }
    std::vector<std::uint8_t> body(length);
    if (!readExactly(fd, body.data(), body.size(), deadline, frame.error))
        return frame;
    try {
        engine::Value value = engine::decodeValue(body);
        if (engine::Map* map = std::get_if<engine::Map>(&value.storage())) {
            frame.message = std::move(*map);
            return frame;
        }
    } catch (const engine::DecodeError&) {
    }
    frame.error = FrameError::Malformed;
    return frame;
}

bool writeFrame(int fd, const engine::Value& message, std::size_t maxBytes) {
    engine::Message body;
    try {
        body = engine::encodeValue(message);
    } catch (const std::invalid_argument&) {
        return false;
    }
    if (body.size() > maxBytes)
        return false;
    const auto length = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> frame = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    frame.insert(frame.end(), body.begin(), body.end());
    // One send for the whole frame, so a writer on another thread cannot cut into it as long
    // as both hold the same lock; a partial send goes on where it stopped.
    return writeAll(fd, frame.data(), frame.size());
}

std::string describeFrameError(FrameError error) {
    switch (error) {
    case FrameError::None:
        return "no error";
    case FrameError::Closed:
        return "the other side closed the channel";
    case FrameError::TooLarge:
        return "a message above the size limit";
    case FrameError::Malformed:
        return "a malformed message";
    case FrameError::TimedOut:
        return "no message in time";
    case FrameError::Failed:
        return "the channel failed";
    }
    return "unknown";
}

} // namespace corvalin::host::service
