#include "backend/discovery_settings.h"

#include "platform/settings.h"

namespace corvalin::backend {

DiscoverySettings DiscoverySettings::fromAppSettings(const platform::AppSettings& settings) {
    DiscoverySettings out;
    out.configuredEndpoint = settings.apiBase;
    out.defaultEndpoint = settings.defaultEndpoint;
    out.seedDomainSuffix = settings.seedDomainSuffix;
    out.fallbackSeedLabels = settings.fallbackSeedLabels;
    out.cdnTraceUrl = settings.cdnTraceUrl;
    out.shortLinkUrl = settings.shortLinkUrl;
    if (settings.shortLinkServiceName && !settings.shortLinkServiceName->empty())
        out.shortLinkServiceName = *settings.shortLinkServiceName;
    out.rawFileHostBase = settings.rawFileHostBase;
    out.cdnMirrorBase = settings.cdnMirrorBase;
    out.proxyMirrorBases = settings.proxyMirrorBases;
    out.dnsCheckHost = settings.dnsCheckHost;
    return out;
}

} // namespace corvalin::backend
