#pragma once

#include "platform/json.h"

#include <string>
#include <vector>

namespace corvalin::connection {

// Checks the references between the tags of a decoded configuration: outbound and endpoint
// tags, group members and defaults, detours, and the route, DNS, endpoint, inbound, service
// and NTP places that name an outbound. Gives the problems in the order found, each a fixed
// word, a colon and the names concerned ("missing-member:auto->HK-03"); empty when there is
// none. Reordering the members of a group never changes the set of problems, which is what
// lets the pre-connect reordering accept its result only when it added none. Changes nothing.
std::vector<std::string> validateConfigGraph(const Json& document);

} // namespace corvalin::connection
