#pragma once

#include "backend/api_response.h"
#include "platform/json.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvalin::backend {

// The named options of `ApiClient::sendRequest`; all optional.
struct SendOptions {
    // Request body, sent as JSON text (POST, PUT, DELETE; never with GET).
    std::optional<Json> body;
    // The request needs a session: without a token it is answered locally with 401
    // "Authentication required" (and the sign-in hook runs); with one the token is sent.
    bool requiresAuth = false;
    // Send the bearer token when one is held; no local 401 without one.
    bool sendTokenIfHeld = false;
    // 8 s per attempt and at most one retry; only for requests with a section key.
    bool quick = false;
    // Retries allowed at all.
    bool retry = true;
    // Retries after the first attempt (default: 3, or 0/1 for quick requests).
    std::optional<int> maxRetries;
    // Time allowed for one attempt (default: 30 s, 8 s when quick).
    std::optional<std::chrono::milliseconds> timeout;
    // Background fill of a shared entry: no gate, no write invalidation, no sign-in hook.
    bool prefetch = false;
    // Report the kind of a final time-out or transport failure to endpoint discovery.
    bool recordFailure = true;
    // Filled with the HTTP status and decoded body when an answer arrives.
    std::shared_ptr<ResponseCapture> capture;
    // Extra header entries; an entry replaces a default one of the same name.
    std::vector<std::pair<std::string, std::string>> headers;
    // Whether sending the request a second time is harmless once it may have reached the
    // service (after a time-out or a connection lost mid-exchange). None: GET requests and
    // the shared section reads are repeatable, every other request is not, so a lost answer
    // never creates a second order, payment, withdrawal, ticket or claim. Set it to true
    // for reads that travel as POST.
    std::optional<bool> repeatable;
};

} // namespace corvalin::backend
