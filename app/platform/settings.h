#pragma once

#include "platform/json.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {

// Deployment settings: built-in defaults, overridden member by member by the JSON file named
// in the environment variable CORVALIN_SETTINGS. No real key or identifier is built in; the
// effect of each absent value is given with it (docs/settings.md has the file format).
struct AppSettings {
    // Fixed API base URL ("https://host/v1"), used instead of endpoint discovery; for local
    // debugging and tests. Absent: the API base comes from discovery.
    std::optional<std::string> apiBase;
    // The room identifier sent as "X-Room-Id" (44-character base64 of 32 bytes).
    // Absent: requests carry no "X-Room-Id" header.
    std::optional<std::string> roomId;
    // The service's own domain (referral links, share texts). Absent: those links are not offered.
    std::optional<std::string> serviceDomain;
    // Support contact address shown in failure texts. Absent: texts name no address.
    std::optional<std::string> supportAddress;
    // Website links by name ("terms", "privacy", "home", ...). Absent name: no link shown.
    std::map<std::string, std::string> websiteLinks;

    // Endpoint discovery. Each absent value skips the step that needs it.
    std::optional<std::string> defaultEndpoint;  // built-in endpoint of the first starts
    std::optional<std::string> seedDomainSuffix; // seed label -> "api.<label>.<suffix>"
    std::vector<std::string> fallbackSeedLabels; // base64 labels, priority order
    std::optional<std::string> cdnTraceUrl;      // CDN reachability probe
    std::optional<std::string> shortLinkUrl;     // short link to the seed file
    std::optional<std::string> shortLinkServiceName;
    std::optional<std::string> rawFileHostBase; // code-hosting raw-file host
    std::optional<std::string> cdnMirrorBase;   // CDN mirror of the code host
    std::vector<std::string> proxyMirrorBases;  // public proxy mirrors, in order
    std::optional<std::string> dnsCheckHost;    // well-known host for the network check

    // Card payments. Absent: card payment is not offered.
    std::optional<std::string> cardProviderKey; // publishable key of the card provider
    std::optional<std::string> cardTokenUrl;    // the provider's token address
    // The one promotional code accepted beside the 8-character form, shown as the promo
    // field's hint. Absent: only 8-character codes pass the form check.
    std::optional<std::string> promoCode;

    // An extra PEM file of trusted CA certificates, added to the system trust store.
    // Absent: only the system trust store is trusted.
    std::optional<std::string> extraCaFile;
    // Host name -> "127.0.0.1:port" (tests and the local stand-in): connections to the host
    // go to that address while the Host header and the certificate name stay the host's.
    // Absent: names resolve normally.
    std::map<std::string, std::string> hostMappings;
};

// The built-in defaults (empty: no deployment values are committed).
AppSettings builtInSettings();
// Applies the members of `overrides` that are known and of the right kind; every other
// member is named in `problems` and ignored.
AppSettings applySettingsOverrides(AppSettings base, const Json& overrides,
                                   std::vector<std::string>* problems = nullptr);
// Address settings (apiBase, the discovery URLs, cardTokenUrl) must be https; another scheme
// is named in `problems` and the built-in value stays.

inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;
// Defaults plus the file at `path`. A missing, non-regular, oversized or unreadable file or
// bad JSON is logged ("[settings] ...", saying which) and leaves the defaults; each ignored
// member is logged as "[settings] Ignored: ...".
AppSettings loadSettingsFile(const std::string& path);
// The same for the file named in CORVALIN_SETTINGS; the defaults when it is not set.
AppSettings loadSettingsFromEnvironment();

// The settings of this process, loaded once at first use.
const AppSettings& appSettings();
// Replaces the process settings (tests).
void setAppSettingsForTesting(AppSettings settings);

} // namespace corvalin::platform
