#include "api/api_service.h"

#include "backend/api_client.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

namespace corvalin::api {

ApiService::ApiService(backend::SessionDependencies dependencies)
    : backend::ApiSession(std::move(dependencies)) {}

ApiService& ApiService::instance() {
    // Made on first use and never destroyed: its requests may still run while the process ends.
    static auto* service = [] {
        backend::SessionDependencies dependencies;
        dependencies.client = &backend::ApiClient::instance();
        dependencies.timers = &platform::systemTimers();
        dependencies.secrets = &platform::SecretProtector::shared();
        return new ApiService(std::move(dependencies));
    }();
    return *service;
}

} // namespace corvalin::api
