#include "backend/api_client.h"

#include "backend/api_errors.h"
#include "backend/response_body.h"
#include "platform/ascii_text.h"
#include "platform/one_shot.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace corvalin::backend {

using namespace std::chrono_literals;
using platform::HttpOutcome;
using platform::HttpResponse;
using platform::TransportFailure;
using platform::TransportFailureKind;

namespace {

constexpr auto kDefaultTimeout = 30s;
constexpr auto kQuickTimeout = 8s;
constexpr auto kImmediateRetryMinimum = 2s;
constexpr int kDefaultRetries = 3;
constexpr const char* kConnectTimeoutText = "HTTP connection timed out";
constexpr const char* kNotInitializedText =
    "Corvalin client not initialized. Call initialize() first and ensure it completes "
    "successfully.";

bool sameHeaderName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void putHeader(platform::HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [existing, existingValue] : headers) {
        if (sameHeaderName(existing, name)) {
            existingValue = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

bool hasCodeZero(const Json& body) {
    const auto it = body.find("code");
    return it != body.end() && it->is_number_integer() && it->get<std::int64_t>() == 0;
}

// A "." or ".." segment (also one written as %2E, which the URL parser decodes) would make
// the request name another resource than the one its path parameters meant. Each segment is
// judged on its own: an encoded "/" inside a parameter ("a%2F..%2Fb") does not split it.
bool hasDotSegment(const QUrl& url) {
    const auto segments = url.path(QUrl::FullyEncoded).split(u'/');
    return std::any_of(segments.begin(), segments.end(), [](const QString& segment) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        return decoded == u"." || decoded == u"..";
    });
}

ErasedResponse localResponse(int code, std::string message) {
    return ErasedResponse{code, std::move(message), std::nullopt};
}

} // namespace

struct ApiClient::AttemptState {
    int attempt = 0;
    std::optional<std::chrono::milliseconds> attemptTimeout;
    bool resetRetried = false;
    std::shared_ptr<InFlightRequest> entry;
};

ApiClient::ApiClient(std::shared_ptr<EndpointSource> endpoints, HttpClientPool& pool,
                     platform::Timers& timers, std::optional<std::string> configuredRoomId)
    : endpoints_(std::move(endpoints)), pool_(pool), timers_(timers),
      configuredRoomId_(std::move(configuredRoomId)) {}

// --- endpoint ----------------------------------------------------------------------------

QCoro::Task<> ApiClient::initialize() {
    auto endpoints = endpoints_;
    co_await endpoints->initialize();
}

QCoro::Task<> ApiClient::ensureEndpoint() {
    auto endpoints = endpoints_;
    co_await endpoints->initialize();
    co_await endpoints->discover(std::nullopt);
}

QCoro::Task<> ApiClient::discoverWithProbe(EndpointProbe probe) {
    auto endpoints = endpoints_;
    co_await endpoints->discover(std::optional<EndpointProbe>(std::move(probe)));
}

std::string ApiClient::baseUrl() const {
    auto base = endpoints_->baseUrl();
    if (!base)
        throw StateError(kNotInitializedText);
    return *base;
}

bool ApiClient::hasEndpoint() const {
    return endpoints_->baseUrl().has_value();
}

bool ApiClient::needsDiscovery() const {
    return endpoints_->needsDiscovery() || !endpoints_->baseUrl();
}

std::optional<DiscoveryFailure> ApiClient::lastDiscoveryFailure() const {
    return endpoints_->lastFailure();
}

bool ApiClient::isDiscovering() const {
    return endpoints_->isDiscovering();
}

void ApiClient::clearDiscoveryFailure() {
    endpoints_->clearFailure();
}

void ApiClient::recordFailure(DiscoveryFailureReason reason, const std::string& detail) {
    endpoints_->recordFailure(reason, detail);
}

void ApiClient::setEndpointSource(std::shared_ptr<EndpointSource> endpoints) {
    endpoints_ = std::move(endpoints);
}

// --- session -------------------------------------------------------------------------------

void ApiClient::setToken(std::optional<std::string> token) {
    if (token == token_)
        return;
    dropTokenBoundEntries();
    token_ = std::move(token);
}

void ApiClient::installRoomId() {
    roomId_ = configuredRoomId_;
}

// --- the request routine -------------------------------------------------------------------

QCoro::Task<ApiResponse<Json>> ApiClient::sendRequest(std::string path, std::string method,
                                                      SendOptions options) {
    return sendRequest<Json>(std::move(path), Converter<Json>{}, std::move(method),
                             std::move(options));
}

QCoro::Task<ErasedResponse> ApiClient::sendErased(std::string path, ErasedConverter converter,
                                                  std::string method, SendOptions options) {
    co_return co_await run(std::move(path), std::move(converter), std::move(method),
                           std::move(options), std::make_shared<AttemptState>());
}

QCoro::Task<ErasedResponse> ApiClient::run(std::string path, ErasedConverter converter,
                                           std::string method, SendOptions options,
                                           std::shared_ptr<AttemptState> state) {
    // Session check: nothing is sent without the token a session-bound request needs.
    if (options.requiresAuth && !token_) {
        releaseInFlight(state->entry);
        if (!options.prefetch && onUnauthorized_)
            onUnauthorized_();
        co_return localResponse(401, "Authentication required");
    }

    // Section key: wait at the start-up gate, then share a live entry's answer.
    const std::optional<std::string> key = cacheKeyFor(method, path, options.body);
    bool sharedAttemptFailed = false;
    if (!key) {
        if (!options.prefetch)
            invalidateAfterWrite(method);
    } else if (!state->entry) {
        if (!options.prefetch)
            co_await waitForStartupGate();
        if (auto live = lookupCachedResponse(*key)) {
            std::optional<Json> answer =
                co_await live->waitForAnswer(timers_, timings_.inFlightWait);
            if (answer) {
                try {
                    co_return wrapResponse(*answer, converter, method, path);
                } catch (...) {
                    // The shared answer does not fit this request: drop it and ask ourselves.
                    removeIfSame(live);
                }
            } else {
                sharedAttemptFailed = true;
            }
        }
    }

    // The URL; a path may not leave the segments it names.
    std::string base;
    try {
        base = baseUrl();
    } catch (...) {
        releaseInFlight(state->entry);
        throw;
    }
    const QUrl url(QString::fromStdString(base + path), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || hasDotSegment(url)) {
        releaseInFlight(state->entry);
        throw AppException("Invalid request URL for path " + path);
    }

    // The fixed headers, in this order.
    platform::HeaderList headers{{"Content-Type", "application/json"},
                                 {"Accept", "application/json"}};
    for (const auto& [name, value] : options.headers)
        putHeader(headers, name, value);
    // The bearer token goes over TLS only, whatever address a setting or discovery gave.
    const bool secureUrl = url.scheme() == QLatin1String("https");
    if ((options.requiresAuth || options.sendTokenIfHeld) && token_ && secureUrl) {
        putHeader(headers, "Authorization", "Bearer " + *token_);
    }
    if (roomId_)
        putHeader(headers, "X-Room-Id", *roomId_);
    putHeader(headers, "X-Platform", "windows");
    putHeader(headers, "X-Route-Mode", routeModeGlobal_ ? "global" : "smart");

    // Request hooks may replace body and headers.
    std::optional<Json> body = options.body;
    if (!requestHooks_.empty()) {
        try {
            const auto version = requestHooksVersion_;
            const auto hooks = requestHooks_;
            RequestParts parts{body, headers};
            for (const auto& hook : hooks) {
                parts = hook(method, path, std::move(parts));
                if (version != requestHooksVersion_ || hooks.size() != requestHooks_.size()) {
                    throw AppException("Request hooks changed while running");
                }
            }
            body = std::move(parts.body);
            headers = std::move(parts.headers);
        } catch (...) {
            releaseInFlight(state->entry);
            throw;
        }
    }

    // A new shared entry during start-up or for a prefetch; this request answers it.
    if (key && !state->entry && (startupActive_ || options.prefetch) &&
        !lookupCachedResponse(*key)) {
        state->entry = std::make_shared<InFlightRequest>(*key, token_, timers_.monotonicNow());
        responses_[*key] = state->entry;
    }

    // Time-out and retries of this attempt.
    const bool quick = options.quick && key.has_value();
    const std::chrono::milliseconds timeout =
        options.timeout ? *options.timeout
                        : std::chrono::milliseconds(quick ? kQuickTimeout : kDefaultTimeout);
    const std::chrono::milliseconds attemptTimeout = state->attemptTimeout.value_or(timeout);
    int retries = kDefaultRetries;
    if (options.maxRetries) {
        retries = *options.maxRetries;
    } else if (quick) {
        const auto failed = failedKeys_.find(*key);
        const bool failedHere = failed != failedKeys_.end() && endpoints_->baseUrl() &&
                                failed->second == *endpoints_->baseUrl();
        retries = (sharedAttemptFailed || failedHere) ? 0 : 1;
    }
    const std::string verb = platform::asciiUpper(method);
    const bool repeatable = options.repeatable.value_or(verb == "GET" || key.has_value());

    // Send, and wait at most the attempt's time.
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") {
        releaseInFlight(state->entry);
        co_return localResponse(
            500, "Unexpected error: " +
                     std::string(AppException("Unsupported HTTP method: " + method).what()));
    }
    platform::HttpRequest request{verb, url, headers, std::nullopt};
    if (verb != "GET" && body)
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);

    auto client = pool_.current();
    const auto started = timers_.monotonicNow();
    auto monitor = std::make_shared<platform::ExchangeMonitor>();
    auto exchange = client->send(std::move(request), monitor);
    std::optional<HttpOutcome> outcome = co_await exchange->wait(timers_, attemptTimeout);

    // A later run of the routine for the same request (after a time-out or transport failure).
    auto again = [&](int attempt, std::optional<std::chrono::milliseconds> budget,
                     bool resetRetried) {
        SendOptions next = options;
        next.timeout = timeout;
        next.maxRetries = retries;
        auto nextState = std::make_shared<AttemptState>();
        nextState->attempt = attempt;
        nextState->attemptTimeout = budget;
        nextState->resetRetried = resetRetried;
        nextState->entry = state->entry;
        return run(path, converter, method, std::move(next), std::move(nextState));
    };
    const int attempt = state->attempt;
    const std::string attemptsText =
        "Request timeout after " + std::to_string(attempt + 1) + " attempts";

    // The attempt timed out.
    if (!outcome) {
        if (monitor->abort)
            monitor->abort();
        const bool mayRepeat = repeatable || !monitor->mayHaveReachedServer;
        if (options.retry && attempt < retries && mayRepeat) {
            co_await platform::sleepFor(timers_, std::chrono::seconds(2 * (attempt + 1)));
            co_return co_await again(attempt + 1, std::nullopt, false);
        }
        releaseInFlight(state->entry);
        if (options.recordFailure) {
            recordFailure(DiscoveryFailureReason::serverUnreachable, attemptsText);
        }
        co_return localResponse(408, "Request timeout");
    }

    // A transport failure.
    if (const auto* failure = std::get_if<TransportFailure>(&*outcome)) {
        const bool mayRepeat = repeatable || !monitor->mayHaveReachedServer;
        const bool connectTimeout = failure->text.find(kConnectTimeoutText) != std::string::npos;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(timers_.monotonicNow() - started);
        const auto remaining = attemptTimeout - elapsed;
        if (options.retry && attempt == 0 && !state->resetRetried && !connectTimeout &&
            remaining >= kImmediateRetryMinimum && mayRepeat) {
            pool_.reset(client);
            co_return co_await again(attempt, remaining, true);
        }
        const std::string message = "Network error: " + failure->text;
        if (options.retry && attempt < retries && mayRepeat) {
            co_await platform::sleepFor(timers_, std::chrono::seconds(2 * (attempt + 1)));
            co_return co_await again(attempt + 1, std::nullopt, false);
        }
        releaseInFlight(state->entry);
        if (options.recordFailure) {
            const bool unreachable =
                connectTimeout ||
                (failure->kind == TransportFailureKind::Socket && !failure->osError);
            if (unreachable) {
                recordFailure(DiscoveryFailureReason::serverUnreachable, attemptsText);
            } else {
                recordFailure(DiscoveryFailureReason::noNetwork, failure->text);
            }
        }
        co_return localResponse(-1, message);
    }

    // An answer: decode it, answer the shared entry, wrap it.
    const auto& response = std::get<HttpResponse>(*outcome);
    if (options.capture)
        options.capture->status = response.status;
    try {
        const Json decoded = readJson(decodeBodyText(response.contentType, response.body));
        if (decoded.is_discarded())
            throw FormatException("The response body is not JSON or nests too deeply");
        if (!decoded.is_object()) {
            throw std::runtime_error("Response body is not a JSON object but " +
                                     std::string(decoded.type_name()));
        }
        if (options.capture)
            options.capture->body = decoded;
        if (state->entry) {
            state->entry->complete(decoded);
            if (!hasCodeZero(decoded))
                removeIfSame(state->entry);
        }
        co_return wrapResponse(decoded, converter, method, path);
    } catch (const FormatException&) {
        releaseInFlight(state->entry);
        co_return localResponse(500, "Invalid response format from server");
    } catch (const std::exception& error) {
        releaseInFlight(state->entry);
        co_return localResponse(500, std::string("Unexpected error: ") + error.what());
    } catch (...) {
        releaseInFlight(state->entry);
        co_return localResponse(500, "Unexpected error: Unknown error");
    }
}

ErasedResponse ApiClient::wrapResponse(const Json& body, const ErasedConverter& converter,
                                       const std::string& method, const std::string& path) {
    ErasedResponse response;
    if (const auto code = body.find("code"); code != body.end() && !code->is_null()) {
        if (!code->is_number_integer())
            throw std::runtime_error("\"code\" is not an integer");
        constexpr auto kMax = static_cast<std::int64_t>(std::numeric_limits<int>::max());
        constexpr auto kMin = static_cast<std::int64_t>(std::numeric_limits<int>::min());
        const bool fits =
            code->is_number_unsigned()
                ? code->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax)
                : (code->get<std::int64_t>() >= kMin && code->get<std::int64_t>() <= kMax);
        if (!fits)
            throw std::runtime_error("\"code\" is out of range");
        response.code = static_cast<int>(code->get<std::int64_t>());
    }
    if (const auto message = body.find("message"); message != body.end() && !message->is_null()) {
        if (!message->is_string())
            throw std::runtime_error("\"message\" is not a text");
        response.message = message->get<std::string>();
    }
    if (const auto data = body.find("data"); data != body.end() && !data->is_null()) {
        response.data = converter ? converter(*data) : std::any(*data);
    }
    for (const auto& hook : std::vector<ResponseHook>(responseHooks_)) {
        response = hook(std::move(response));
    }
    if (response.code != 0)
        handleUnauthorized(response.code, method, path);
    return response;
}

void ApiClient::handleUnauthorized(int code, const std::string& method, const std::string& path) {
    // Only the tunnel-configuration request asks for a new sign-in on a 401 answer; other
    // requests leave the decision to their callers.
    if (code == 401 && platform::asciiUpper(method) == "POST" && path == "/member" &&
        onUnauthorized_) {
        onUnauthorized_();
    }
}

} // namespace corvalin::backend
