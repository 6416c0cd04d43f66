#pragma once

#include <corvalin/outside_json.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace corvalin {
// The one JSON type of the logic: keeps member order and keeps integers apart from reals.
using Json = nlohmann::ordered_json;

// JSON text from outside the app (service answers, the settings file, stored values and
// files): its value, or a discarded value (`is_discarded()`) when it is malformed or nests
// deeper than 256 levels, refused before anything is built. Never `Json::parse` on such text.
inline Json readJson(std::string_view text) {
    return outside::readJson<Json>(text);
}
} // namespace corvalin
