#pragma once

#include "backend/discovery_failure.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace corvalin::backend {

// Answers true when the endpoint at the given base URL answered (the start-up sequence sends
// its bootstrap request through it).
using EndpointProbe = std::function<QCoro::Task<bool>(std::string baseUrl)>;

// What the HTTP client core needs of endpoint discovery: the API base URL in use and the
// place where failures to reach it are recorded. `NetworkManager` implements it for the app;
// `FixedEndpointSource` serves one known base (tests).
class EndpointSource {
public:
    virtual ~EndpointSource() = default;
    // Prepares the source (preferences, initial endpoint); awaited once at start.
    virtual QCoro::Task<> initialize() = 0;
    // Runs one discovery; the probe, when given, checks the endpoint already held.
    // Never throws; the outcome is read from the members below.
    virtual QCoro::Task<> discover(std::optional<EndpointProbe> probe) = 0;
    // The API base URL: HTTPS, ending in "/v1", no trailing slash; none while unknown.
    virtual std::optional<std::string> baseUrl() const = 0;
    virtual bool needsDiscovery() const = 0;
    virtual bool isDiscovering() const = 0;
    // Keeps the failure as the last one and logs
    // "API call failure recorded: <reason> - <detail>".
    virtual void recordFailure(DiscoveryFailureReason reason, const std::string& detail) = 0;
    virtual std::optional<DiscoveryFailure> lastFailure() const = 0;
    virtual void clearFailure() = 0;
};

} // namespace corvalin::backend
