#include "backend/fixed_endpoint_source.h"

#include "platform/logging.h"

namespace corvalin::backend {

QCoro::Task<> FixedEndpointSource::initialize() {
    co_return;
}

QCoro::Task<> FixedEndpointSource::discover(std::optional<EndpointProbe>) {
    co_return;
}

void FixedEndpointSource::recordFailure(DiscoveryFailureReason reason, const std::string& detail) {
    lastFailure_ = DiscoveryFailure{reason, detail};
    platform::log::warn(platform::log::networkManager(),
                        "API call failure recorded: ", toString(reason), " - ", detail);
}

} // namespace corvalin::backend
