#pragma once

#include <optional>
#include <string>

namespace corvalin::connection {

// The edits of the encoded configuration text. None fails to its caller: on any failure (a text
// that does not decode, a document of the wrong shape) it gives its input text unchanged;
// otherwise it gives the re-encoded, normalised text, even where nothing changed.
class ConfigHelper {
public:
    ConfigHelper() = delete;

    // The user's zone (or "auto") as the default of the "Proxy" selector.
    static std::string setProxyDefault(const std::string& encodedConfig,
                                       const std::optional<std::string>& chosenTag);
    // Turns the tunnel's cache file off, where the configuration has one.
    static std::string disableCacheFile(const std::string& encodedConfig);
};

} // namespace corvalin::connection
