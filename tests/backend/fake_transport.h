#pragma once

#include "platform/http_transport.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace backend_test {

using corvalin::platform::ExchangeMonitor;
using corvalin::platform::HttpRequest;
using corvalin::platform::HttpResponse;
using corvalin::platform::TransportFailure;
using corvalin::platform::TransportFailureKind;

// How the fake service answers one exchange.
struct FakeReply {
    std::variant<HttpResponse, TransportFailure> outcome =
        HttpResponse{200, "application/json", R"({"code":0})"};
    std::optional<std::chrono::milliseconds> delay; // virtual time before the outcome
    bool hang = false;                              // never answers (until aborted)
    bool reachesServer = true;                      // the request got onto the wire
};

inline FakeReply json(std::string body, int status = 200,
                      std::string contentType = "application/json") {
    return FakeReply{HttpResponse{status, std::move(contentType), std::move(body)}};
}
inline FakeReply failure(TransportFailureKind kind, std::string text,
                         std::optional<int> osError = std::nullopt, bool reached = false) {
    FakeReply reply{TransportFailure{kind, std::move(text), osError}};
    reply.reachesServer = reached;
    return reply;
}
inline FakeReply refused() {
    return failure(TransportFailureKind::Socket, "Connection refused", 111);
}
inline FakeReply connectTimeout() {
    return failure(TransportFailureKind::ConnectTimeout, "HTTP connection timed out");
}
inline FakeReply hang(bool reached = true) {
    FakeReply reply;
    reply.hang = true;
    reply.reachesServer = reached;
    return reply;
}

struct FakeExchange {
    HttpRequest request;
    int transportId = 0;
    std::chrono::steady_clock::time_point sentAt;
    bool aborted = false;
};

// A scripted service: every exchange of every transport made by `factory()` is recorded and
// answered by `handler`.
class FakeService {
public:
    explicit FakeService(corvalin::platform::Timers& timers) : timers_(timers) {}

    std::function<FakeReply(const HttpRequest&)> handler = [](const HttpRequest&) {
        return FakeReply{};
    };
    std::vector<FakeExchange> exchanges;
    int transportsMade = 0;
    int transportsClosed = 0;

    corvalin::platform::HttpTransportFactory factory();
    corvalin::platform::Timers& timers() { return timers_; }

private:
    corvalin::platform::Timers& timers_;
};

} // namespace backend_test
