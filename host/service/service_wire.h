#pragma once

// The tunnel service's channels carry frames: a 4-byte little-endian length, then that many
// bytes of one map in the engine's standard codec. Every reader states the largest frame it
// takes and refuses a longer one before reading its body, so a peer can never make the other
// side hold more than that.

#include <engine/value.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace corvalin::host::service {

using Deadline = std::chrono::steady_clock::time_point;

enum class FrameError {
    None,
    Closed,    // the peer closed the channel (at a frame's start or inside one)
    TooLarge,  // the announced length is above the reader's limit
    Malformed, // the body does not decode, or is not a map
    TimedOut,  // the deadline passed first
    Failed,    // the system refused the read
};

struct ReceivedFrame {
    std::optional<engine::Map> message; // set exactly when `error` is None
    FrameError error = FrameError::None;
};

// Reads one frame of at most `maxBytes`; without a deadline it waits as long as it takes. After
// any error the channel is out of step (part of a frame may be gone): close it.
ReceivedFrame readFrame(int fd, std::size_t maxBytes, std::optional<Deadline> deadline = {});

// Writes one frame whole. False when its body would exceed `maxBytes` (nothing is written) or
// when the write failed (the peer is gone, or it did not read within the socket's send time).
bool writeFrame(int fd, const engine::Value& message, std::size_t maxBytes);

// A short English description for log lines.
std::string describeFrameError(FrameError error);

} // namespace corvalin::host::service
