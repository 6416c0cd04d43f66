#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {
struct AppSettings;
}

namespace corvalin::backend {

// The deployment values endpoint discovery reads (docs/settings.md); an absent one skips the
// step that needs it.
struct DiscoverySettings {
    // The explicitly configured endpoint ("apiBase", for debugging): used instead of discovery.
    std::optional<std::string> configuredEndpoint;
    // The built-in endpoint tried during the first starts; never persisted.
    std::optional<std::string> defaultEndpoint;
    // A seed label becomes "https://api.<label>.<suffix>/v1".
    std::optional<std::string> seedDomainSuffix;
    // Base64 seed labels built in, in priority order.
    std::vector<std::string> fallbackSeedLabels;
    std::optional<std::string> cdnTraceUrl;
    std::optional<std::string> shortLinkUrl;
    std::string shortLinkServiceName = "Bitly";
    std::optional<std::string> rawFileHostBase;
    std::optional<std::string> cdnMirrorBase;
    std::vector<std::string> proxyMirrorBases;
    std::optional<std::string> dnsCheckHost;

    static DiscoverySettings fromAppSettings(const platform::AppSettings& settings);
};

} // namespace corvalin::backend
