#pragma once

// Small readers and builders of channel values shared by the native plug-ins.

#include <engine/value.h>

#include <optional>
#include <string>
#include <vector>

namespace corvalin::plugins {

engine::Value textList(const std::vector<std::string>& texts);

// The text under `key` of a map argument; none when the argument is no map or the member
// is missing or not a text.
std::optional<std::string> textMember(const engine::Value& argument, const std::string& key);

// The bytes under `key` of a map argument; none as above.
const engine::Bytes* bytesMember(const engine::Value& argument, const std::string& key);

} // namespace corvalin::plugins
