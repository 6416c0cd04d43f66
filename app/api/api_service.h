#pragma once

#include "api/api_session_port.h"
#include "api/endpoint_services.h"
#include "backend/api_session.h"

namespace corvalin::api {

// The one long-lived object through which the app talks to the service. The session part
// (token, user, device, the start-up sequence) is `backend::ApiSession`; the endpoint-service
// operations join as further small bases, one area per class in files of their own, each
// working through the session part, so no area grows into this header.
class ApiService : public backend::ApiSession {
public:
    explicit ApiService(backend::SessionDependencies dependencies);

    // The session part as the endpoint-service layer and the provider use it.
    ServiceSession& sessionPort() { return sessionPort_; }
    // The endpoint-service operations and their caches.
    EndpointServices& services() { return services_; }

private:
    ApiSessionPort sessionPort_{*this};
    EndpointServices services_{sessionPort_};
};

} // namespace corvalin::api
