#pragma once

#include <nlohmann/json.hpp>

namespace corvalin {
// The one JSON type of the logic: keeps member order and keeps integers apart from reals.
using Json = nlohmann::ordered_json;
} // namespace corvalin
