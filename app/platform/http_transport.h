#pragma once

#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvalin::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The largest answer body the client reads unless a request names a lower bound.
inline constexpr std::size_t kMaxResponseBodyBytes = 16 << 20;

struct HttpRequest {
    std::string method; // upper case: GET, POST, PUT or DELETE
    QUrl url;
    HeaderList headers;
    std::optional<std::string> body;
    // False: a redirect answer is handed back as it is (its "location" in the response).
    bool followRedirects = true;
    // A body larger than this fails the exchange (Protocol) instead of being read whole.
    std::size_t maxBodyBytes = kMaxResponseBodyBytes;
    // How long to wait, from sending, for the status line and headers; none: no own limit.
    std::optional<std::chrono::milliseconds> headTimeout;
};

// An HTTP answer of any status; the body is the raw bytes.
struct HttpResponse {
    int status = 0;
    std::string contentType; // the Content-Type header as received, empty when absent
    std::string body;
    std::optional<std::string> location; // the "Location" header when one came
    // Every response header, names in lower case. A field sent more than once arrives as one
    // entry with the values joined by ", ".
    HeaderList headers;
};

enum class TransportFailureKind {
    Socket,         // refused, reset, unreachable, failed name lookup, socket time-out
    ConnectTimeout, // the connection was not made within the connect limit
    Tls,            // the TLS handshake failed (untrusted certificate, wrong name, ...)
    Protocol,       // the connection was closed or broke the HTTP protocol mid-answer
    Cancelled,      // the caller abandoned the exchange
    HeadTimeout,    // the status line and headers did not arrive within the request's limit
};

struct TransportFailure {
    TransportFailureKind kind = TransportFailureKind::Socket;
    // For ConnectTimeout it contains "HTTP connection timed out".
    std::string text;
    // The operating system's error code when the failure carries one.
    std::optional<int> osError;
};

using HttpOutcome = std::variant<HttpResponse, TransportFailure>;

// Shared between the caller and the transport for one exchange.
struct ExchangeMonitor {
    // Set by the transport as soon as any byte of the request may have left this machine on
    // an established connection; a request that may have reached the service must not be
    // sent again unless repeating it is harmless.
    bool mayHaveReachedServer = false;
    // Set by the transport: stops the exchange on the wire (the outcome is then Cancelled).
    std::function<void()> abort;
};

// One HTTP client with its pool of connections. Dropping or closing it closes its idle
// connections; exchanges already running finish first.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpOutcome> send(HttpRequest request,
                                          std::shared_ptr<ExchangeMonitor> monitor) = 0;
    virtual void close() = 0;
};

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

} // namespace corvalin::platform
