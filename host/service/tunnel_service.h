#pragma once

// The tunnel service: the same program started in its service mode (by pkexec, or directly
// when the window already holds the rights or no prompt exists). It opens no window, loads no
// app module and talks to no server: it runs the tunnel library for one window and does only
// what the tunnel channel needs (start, stop, status, the library's log).
//
// The start: the window hands over a start message on the service's standard input (the
// private folder for the socket, a one-time token, the window's folders for the library). The
// service takes the starting user's file identity, listens in that folder, says so on its
// standard input, and accepts the first connection whose peer runs as that user and sends the
// token. It ends when that connection closes, breaks the rules or the window dies, stopping
// the tunnel first. The tunnel configuration only ever crosses that connection.

#include "platform/process_rights.h"
#include "platform/unix_fd.h"
#include "tunnel_library.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace corvalin::host::service {

struct ServiceOptions {
    const TunnelLibrary* library = &linkedTunnelLibrary();
    // The only user whose window may connect.
    uid_t startingUid = 0;
    // Whether the service may configure the network; the window hears it in the welcome.
    std::function<bool()> hasRights = platform::processHasAdministratorRights;
    // The program's service mode: file work as the starting user, and the debug log's texts
    // go to the window instead of a file.
    bool ownProcess = false;
    // Runs once as soon as the window's side is found gone, before the tunnel is stopped.
    std::function<void()> onWindowGone;
    std::chrono::milliseconds startMessageWait{std::chrono::seconds(10)};
    std::chrono::milliseconds connectWait{std::chrono::seconds(60)};
};

// The exit code of a start that was refused (bad start message, folder or connection).
inline constexpr int kServiceStartRefused = 2;

// Runs one service over `startChannel` until its window is gone; the exit code.
int runTunnelService(platform::UniqueFd startChannel, const ServiceOptions& options);

// The program's service mode: standard input is the start channel; ends the process at the
// latest a few seconds after the window is gone, even when the tunnel's stop hangs.
int runTunnelServiceProgram();

// Who started this service: the invoking user that pkexec names when root runs it, else the
// real user.
uid_t startingUserOfThisProcess();

// True when the arguments ask for the service mode.
bool asksForServiceMode(int argc, char** argv);

} // namespace corvalin::host::service
