#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillnet {

// What a checked configuration holds that the service reports about (never credentials).
struct ConfigurationSummary {
    std::size_t outbounds = 0;
    std::size_t endpoints = 0;
    std::size_t ruleSets = 0;
    // Each selector's tag and the member it starts on, in list order (those that name one).
    std::vector<std::pair<std::string, std::string>> selectorDefaults;
};

// Either the summary of an acceptable configuration or the reason it is refused.
struct ConfigurationCheck {
    std::optional<ConfigurationSummary> summary;
    std::string refusal;
};

// Refuses what the tunnel engine would refuse at start: a text that is not a JSON object;
// an outbound or endpoint without a unique non-empty tag or a type; a node without server or
// port; a group member, group default, detour, route final, route rule outbound or rule-set
// download detour that names no tag; group members or detours that lead back to where they
// started (a group inside itself, a detour to itself or round a ring); a local rule set whose
// path is not a readable file inside the working folder (or holds a NUL). Reasons name tags
// and paths, never other values.
ConfigurationCheck checkConfiguration(std::string_view text,
                                      const std::filesystem::path& workingFolder);

} // namespace quillnet
