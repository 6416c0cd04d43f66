#pragma once

#include "service_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// The server list of the public route: zones with two servers each.
Json serverList();

// A realistic tunnel configuration for one account: the "Proxy" selector over "auto" and one
// urltest group per zone, nodes of several types that point at loopback, the split-route
// group, two remote rule sets and the cache-file section. `global` drops the direct rules.
// `nodePorts` are the loopback ports of the nodes in order (see `tunnelNodeHostNames`); where
// a node has none, it gets 24000 + its index.
Json tunnelConfiguration(std::int64_t userId, const std::string& ruleSetBase, bool global,
                         const std::vector<int>& nodePorts = {});

// The TLS server names of the configuration's nodes, in node order.
std::vector<std::string> tunnelNodeHostNames();

} // namespace standin
