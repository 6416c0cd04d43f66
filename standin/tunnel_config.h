#pragma once

#include "service_types.h"

#include <cstdint>
#include <string>

namespace standin {

// The server list of the public route: zones with two servers each.
Json serverList();

// A realistic tunnel configuration for one account: the "Proxy" selector over "auto" and one
// urltest group per zone, nodes of several types that point at loopback, the split-route
// group, two remote rule sets and the cache-file section. `global` drops the direct rules.
Json tunnelConfiguration(std::int64_t userId, const std::string& ruleSetBase, bool global);

} // namespace standin
