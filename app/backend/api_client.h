#pragma once

#include "backend/api_response.h"
#include "backend/endpoint_source.h"
#include "backend/in_flight_request.h"
#include "backend/pooled_http_client.h"
#include "backend/send_options.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <QCoroTask>

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvalin::backend {

// Turns the envelope's "data" member into T; throws FormatException for a format failure
// and any other exception for other failures (both become code 500 envelopes).
template <typename T> using Converter = std::function<T(const Json& data)>;

// What a request hook receives and returns.
struct RequestParts {
    std::optional<Json> body;
    platform::HeaderList headers;
};
using RequestHook = std::function<RequestParts(const std::string& method, const std::string& path,
                                               RequestParts parts)>;
using ResponseHook = std::function<ErasedResponse(ErasedResponse response)>;

// Durations of the sharing rules; tests run them in virtual time.
struct SharingTimings {
    std::chrono::milliseconds entryLifetime{std::chrono::seconds(30)};
    std::chrono::milliseconds inFlightWait{std::chrono::seconds(34)};
    std::chrono::milliseconds startupGateLimit{std::chrono::seconds(60)};
};

// The one object through which every REST call of the app goes.
class ApiClient {
public:
    ApiClient(std::shared_ptr<EndpointSource> endpoints, HttpClientPool& pool,
              platform::Timers& timers, std::optional<std::string> configuredRoomId);
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // --- endpoint ---------------------------------------------------------------------
    QCoro::Task<> initialize();
    // Prepares the endpoint source again and runs a discovery without probe (payment and
    // wallet operations call it when no base URL is held).
    QCoro::Task<> ensureEndpoint();
    // One discovery whose probe checks the endpoint already held (the start-up sequence).
    QCoro::Task<> discoverWithProbe(EndpointProbe probe);
    // Throws StateError "Corvalin client not initialized. ..." when no base URL is held.
    std::string baseUrl() const;
    bool hasEndpoint() const;
    bool needsDiscovery() const;
    std::optional<DiscoveryFailure> lastDiscoveryFailure() const;
    bool isDiscovering() const;
    void clearDiscoveryFailure();
    void recordFailure(DiscoveryFailureReason reason, const std::string& detail);
    EndpointSource& endpoints() { return *endpoints_; }
    void setEndpointSource(std::shared_ptr<EndpointSource> endpoints);

    // --- session and fixed headers -------------------------------------------------------
    // A different value first drops the token-bound shared entries.
    void setToken(std::optional<std::string> token);
    const std::optional<std::string>& token() const { return token_; }
    // Sets "X-Room-Id" to the configured room identifier; none configured sends none.
    void installRoomId();
    const std::optional<std::string>& roomId() const { return roomId_; }
    void setRouteModeGlobal(bool global) { routeModeGlobal_ = global; }
    bool routeModeGlobal() const { return routeModeGlobal_; }
    // The sign-in hook: runs when a session-bound request finds no token, and when the
    // tunnel-configuration request answers 401.
    void setOnUnauthorized(std::function<void()> hook) { onUnauthorized_ = std::move(hook); }
    void addRequestHook(RequestHook hook) {
        requestHooks_.push_back(std::move(hook));
        ++requestHooksVersion_;
    }
    void addResponseHook(ResponseHook hook) { responseHooks_.push_back(std::move(hook)); }

    // --- the request routine ----------------------------------------------------------------
    // Sends one request and answers with an envelope; never throws for time-outs, transport
    // failures or bad answers. Throws only when no base URL is known, the URL does not parse
    // or a request hook fails. `method` is GET, POST, PUT or DELETE in any letter case.
    template <typename T>
    QCoro::Task<ApiResponse<T>> sendRequest(std::string path, Converter<T> converter,
                                            std::string method, SendOptions options = {}) {
        ErasedConverter erased;
        if (converter) {
            erased = [converter](const Json& data) -> std::any { return converter(data); };
        }
        ErasedResponse raw = co_await sendErased(std::move(path), std::move(erased),
                                                 std::move(method), std::move(options));
        ApiResponse<T> typed{raw.code, std::move(raw.message), std::nullopt};
        if (raw.data.has_value()) {
            if (T* value = std::any_cast<T>(&*raw.data))
                typed.data = std::move(*value);
        }
        co_return typed;
    }
    // Without a converter: the data is the raw JSON value.
    QCoro::Task<ApiResponse<Json>> sendRequest(std::string path, std::string method,
                                               SendOptions options = {});

    // --- shared entries and the start-up gate ----------------------------------------------
    static const std::vector<std::string>& sectionKeys();
    static bool isTokenBoundKey(const std::string& key);
    std::optional<std::string> cacheKeyFor(const std::string& method, const std::string& path,
                                           const std::optional<Json>& body) const;
    std::shared_ptr<InFlightRequest> lookupCachedResponse(const std::string& key);
    void releaseInFlight(const std::shared_ptr<InFlightRequest>& entry);
    void invalidateAfterWrite(const std::string& method);
    void dropTokenBoundEntries();
    void resetResponseCaches();
    // Puts an entry (e.g. one made by `InFlightRequest::fromSection`) into the response map.
    void storeSharedEntry(std::shared_ptr<InFlightRequest> entry);
    void beginStartup();
    void releaseStartupGate();
    void endStartup();
    QCoro::Task<> waitForStartupGate();

    bool startupActive() const { return startupActive_; }
    std::uint64_t generation() const { return generation_; }
    std::set<std::string>& failedBatchEndpoints() { return failedBatchEndpoints_; }
    const std::map<std::string, std::string>& failedKeys() const { return failedKeys_; }
    std::size_t sharedEntryCount() const { return responses_.size(); }
    SharingTimings& timings() { return timings_; }
    platform::Timers& timers() { return timers_; }
    HttpClientPool& pool() { return pool_; }

private:
    using ErasedConverter = std::function<std::any(const Json& data)>;
    struct AttemptState;

    QCoro::Task<ErasedResponse> sendErased(std::string path, ErasedConverter converter,
                                           std::string method, SendOptions options);
    QCoro::Task<ErasedResponse> run(std::string path, ErasedConverter converter, std::string method,
                                    SendOptions options, std::shared_ptr<AttemptState> state);
    ErasedResponse wrapResponse(const Json& body, const ErasedConverter& converter,
                                const std::string& method, const std::string& path);
    void handleUnauthorized(int code, const std::string& method, const std::string& path);
    void removeIfSame(const std::shared_ptr<InFlightRequest>& entry);

    std::shared_ptr<EndpointSource> endpoints_;
    HttpClientPool& pool_;
    platform::Timers& timers_;
    std::optional<std::string> configuredRoomId_;

    std::optional<std::string> token_;
    std::optional<std::string> roomId_;
    bool routeModeGlobal_ = false;
    std::vector<RequestHook> requestHooks_;
    std::vector<ResponseHook> responseHooks_;
    std::uint64_t requestHooksVersion_ = 0;
    std::function<void()> onUnauthorized_;

    std::map<std::string, std::shared_ptr<InFlightRequest>> responses_;
    std::map<std::string, std::string> failedKeys_;
    bool startupActive_ = false;
    std::shared_ptr<platform::OneShot<bool>> startupGate_;
    std::optional<std::chrono::steady_clock::time_point> startupDeadline_;
    std::uint64_t generation_ = 0;
    std::set<std::string> failedBatchEndpoints_;
    SharingTimings timings_;
};

} // namespace corvalin::backend
