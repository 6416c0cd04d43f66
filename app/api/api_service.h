#pragma once

#include "backend/api_session.h"

namespace corvalin::api {

// The one long-lived object through which the app talks to the service. The session part
// (token, user, device, the start-up sequence) is `backend::ApiSession`; the endpoint-service
// operations join as further small bases, one area per class in files of their own, each
// working through the session part, so no area grows into this header.
class ApiService : public backend::ApiSession {
public:
    explicit ApiService(backend::SessionDependencies dependencies);

    // The process's service over the process-wide client, preferences, protector and timers;
    // made at its first use.
    static ApiService& instance();
};

} // namespace corvalin::api
