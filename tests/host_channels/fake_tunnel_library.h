#pragma once

#include "tunnel_library.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A tunnel library behind the host's function table, with the failures and the hold a test
// asks for. One per process (the table holds plain functions); reset() starts afresh.
namespace fake_tunnel {

struct Behaviour {
    bool failNewService = false;
    std::optional<std::string> startError;
    std::optional<std::string> closeError;
    bool holdNewService = false; // NewService waits inside until release()
};

void reset(Behaviour behaviour = {});
const corvalin::host::TunnelLibrary& library();

// Waits until a held NewService has been entered; false when that did not happen in time.
bool waitUntilHeld(std::chrono::milliseconds deadline = std::chrono::seconds(10));
void release();

// The library functions called so far, in order ("NewService", "ServiceStart", ...).
std::vector<std::string> calls();

} // namespace fake_tunnel
