#pragma once

#include <chrono>

namespace corvalin::host::platform {

enum class ElevatedStart {
    Normal,      // not started by an elevation: nothing changed
    Confirmed,   // an elevated copy whose start the starter acknowledged
    Unconfirmed, // an elevated copy the starter did not acknowledge: it must end at once
};

// The elevated copy's side of the start-up handshake. The program's main calls it first,
// before it starts threads or reads the environment.
//
// For a normal start it changes nothing. In a copy started by an elevation it removes the
// handshake arguments from argv (so they never reach the app), takes over the invoking user's
// display, session and folders, does its file work as that user (the copy runs as root but
// must not create root-owned files in the user's folders or follow links the user planted
// there), confirms its start to the invoking process and waits up to `acknowledgementWait`
// for its answer. Without that answer the starter may already have reported a failure, so
// the caller must end the copy instead of opening a second window.
ElevatedStart
acceptElevatedStart(int& argc, char** argv,
                    std::chrono::milliseconds acknowledgementWait = std::chrono::seconds(10));

} // namespace corvalin::host::platform
