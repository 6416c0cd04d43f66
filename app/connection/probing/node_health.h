#pragma once

#include "connection/config/config_document.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvalin::connection {

// Whether a node answered its last probe, and how fast.
struct NodeReachability {
    bool reachable = false;
    std::optional<std::int64_t> latency; // milliseconds; none when unreachable

    static NodeReachability unreachable() { return {}; }
    static NodeReachability at(std::int64_t latencyMs) { return {true, latencyMs}; }
    bool operator==(const NodeReachability&) const = default;
};

// One entry of the health store.
struct NodeHealth {
    NodeReachability reach;
    std::chrono::system_clock::time_point time; // when the result was recorded
    std::uint64_t generation = 0;               // the network generation the probe was asked in
};

// "{server}|{port}|{sni}": nodes that share it share one probe and one entry.
std::string healthKeyOf(const OutboundNode& node);
// "node|{health key}|{alpn joined with ,}|true".
std::string nodeProbeTaskKey(const OutboundNode& node);

using HealthStore = std::map<std::string, NodeHealth>;
using ReachabilityMap = std::map<std::string, NodeReachability>;

} // namespace corvalin::connection
