#include "backend/fixed_endpoint_source.h"

#include <iostream>

namespace corvalin::backend {

QCoro::Task<> FixedEndpointSource::initialize() {
    co_return;
}

QCoro::Task<> FixedEndpointSource::discover(std::optional<EndpointProbe>) {
    co_return;
}

void FixedEndpointSource::recordFailure(DiscoveryFailureReason reason, const std::string& detail) {
    lastFailure_ = DiscoveryFailure{reason, detail};
    std::cerr << "[NetworkManager] API call failure recorded: " << toString(reason) << " - "
              << detail << std::endl;
}

} // namespace corvalin::backend
