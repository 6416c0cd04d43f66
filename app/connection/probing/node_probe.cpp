/*
 * Measures how long a TCP connect to a node or list server takes and, for nodes given a TLS name,
 * whether a handshake follows. Both kinds of probe drive one ProbeConnection through resolve and
 * connect, and turn the way each step ended into a result, not an exception. A cancel handle can
 * abort the connection while a step is awaited. Server probes go through the scheduler under a
 * key, and a batch starts its probes in country-interleaved order before awaiting them.
 */
#include "connection/probing/node_probe.h"

#include "connection/probing/probe_connection.h"

#include <map>
#include <stdexcept>

namespace corvalin::connection {

using detail::ProbeConnection;
using detail::StepEnd;

platform::Timers& ProbeEnvironment::clock() const {
    return timers ? *timers : platform::systemTimers();
}

// One instance for the process, built on first use. Probes take their environment by value, so a
// change made here reaches later probes but not those already started.
ProbeEnvironment& probeEnvironment() {
    static ProbeEnvironment environment;
    return environment;
}

int liveProbeSockets() {
    return detail::liveSockets();
}

namespace {

// The cast drops the fraction, so 41.9 ms counts as 41 and a connect under a millisecond as 0,
// which still differs from no latency.
std::int64_t elapsedMs(platform::Timers& clock, std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - since)
        .count();
}

NodeProbeResult failure(const char* code) {
    return {std::nullopt, std::nullopt, std::string(code)};
}

// Removes its cancel callback from the handle when the probe ends.
struct HandleRegistration {
    TaskCancelHandlePtr handle;
    CancelCallbacks::CallbackId id = 0;
    ~HandleRegistration() {
        if (handle && id)
            handle->removeCancelCallback(id);
    }
};

// The connection and the environment are references held across each co_await, so the caller has
// to keep both alive until this task ends. It must also clean up the connection, whichever way the
// steps end.
QCoro::Task<NodeProbeResult> probeNodeSteps(ProbeConnection& connection, std::string server,
                                            std::uint16_t port, std::vector<std::string> alpn,
                                            std::optional<std::string> tlsServerName,
                                            const ProbeEnvironment& environment) {
    platform::Timers& clock = environment.clock();
    // Started before the resolve and read before the handshake: 20 ms of lookup, 35 ms of
    // connecting and 60 ms of TLS give a latency of 55.
    const auto started = clock.monotonicNow();
    StepEnd resolved = co_await connection.resolve(server);
    if (resolved == StepEnd::Aborted)
        co_return failure(probe_codes::kAborted);
    // A lookup that timed out ends here too, so it reports the TCP error; the timeout code is kept
    // for the connect.
    if (resolved != StepEnd::Done)
        co_return failure(probe_codes::kTcpError);
    StepEnd connected = co_await connection.connectTo(port, environment.nodeConnectLimit);
    switch (connected) {
    case StepEnd::Done:
        break;
    case StepEnd::TimedOut:
        co_return failure(probe_codes::kTcpTimeout);
    case StepEnd::Aborted:
        co_return failure(probe_codes::kAborted);
    case StepEnd::Failed:
        co_return failure(probe_codes::kTcpError);
    }
    const std::int64_t latency = elapsedMs(clock, started);
    if (!tlsServerName || tlsServerName->empty())
        co_return NodeProbeResult{latency, std::nullopt, std::nullopt};
    StepEnd shaken = co_await connection.handshake(
        *tlsServerName, alpn, environment.extraCaCertificates, environment.handshakeLimit);
    // TCP has already answered, so a failed or late handshake keeps the latency and sets tlsOk to
    // false. Only an abort discards the measured time.
    switch (shaken) {
    case StepEnd::Done:
        co_return NodeProbeResult{latency, true, std::nullopt};
    case StepEnd::Aborted:
        co_return failure(probe_codes::kAborted);
    case StepEnd::TimedOut:
        co_return NodeProbeResult{latency, false, std::string(probe_codes::kTlsTimeout)};
    case StepEnd::Failed:
        break;
    }
    co_return NodeProbeResult{latency, false, std::string(probe_codes::kTlsError)};
}

} // namespace

QCoro::Task<NodeProbeResult> probeNode(std::string server, std::int64_t port,
                                       TaskCancelHandlePtr handle, std::vector<std::string> alpn,
                                       std::optional<std::string> tlsServerName,
                                       ProbeEnvironment environment) {
    // Has to come before the cast to 16 bits below, where port 70000 would wrap to 4464.
    if (server.empty() || port < 1 || port > 65535)
        co_return failure(probe_codes::kTcpError);
    // Shared with the cancel callback, which may outlive this frame on a fired handle.
    auto connection = std::make_shared<ProbeConnection>(environment.clock());
    // Declared after the connection and so destroyed before it: the callback is off the handle
    // before this frame lets go of the connection.
    HandleRegistration registration{handle};
    if (handle) {
        std::weak_ptr<ProbeConnection> weak = connection;
        registration.id = handle->addCancelCallback([weak] {
            if (auto alive = weak.lock())
                alive->abort();
        });
    }
    NodeProbeResult result;
    try {
        NodeProbeResult answered = co_await probeNodeSteps(
            *connection, std::move(server), static_cast<std::uint16_t>(port), std::move(alpn),
            std::move(tlsServerName), environment);
        result = answered;
    } catch (...) {
        result = failure(connection->aborted() ? probe_codes::kAborted : probe_codes::kTcpError);
    }
    connection->cleanUp();
    co_return result;
}

// Uses the same steps and cancel wiring as a node probe, but refusal, timeout, abort and exception
// all become an empty result that callers cannot tell apart.
QCoro::Task<std::optional<std::int64_t>> tcpLatencyProbe(std::string host,
                                                         TaskCancelHandlePtr handle,
                                                         std::int64_t port,
                                                         ProbeEnvironment environment) {
    if (host.empty() || port < 1 || port > 65535)
        co_return std::nullopt;
    platform::Timers& clock = environment.clock();
    const auto started = clock.monotonicNow();
    auto connection = std::make_shared<ProbeConnection>(clock);
    HandleRegistration registration{handle};
    if (handle) {
        std::weak_ptr<ProbeConnection> weak = connection;
        registration.id = handle->addCancelCallback([weak] {
            if (auto alive = weak.lock())
                alive->abort();
        });
    }
    std::optional<std::int64_t> latency;
    try {
        StepEnd resolved = co_await connection->resolve(host);
        if (resolved == StepEnd::Done) {
            StepEnd connected = co_await connection->connectTo(static_cast<std::uint16_t>(port),
                                                               environment.serverConnectLimit);
            if (connected == StepEnd::Done)
                latency = elapsedMs(clock, started);
        }
    } catch (...) {
        latency.reset();
    }
    connection->cleanUp();
    co_return latency;
}

std::string serverProbeTaskKey(const std::string& host, std::int64_t port) {
    return "tcp|" + host + "|" + std::to_string(port);
}

QCoro::Task<std::optional<std::int64_t>> probeServerTcp(std::string host, CancelSignalPtr signal,
                                                        ProbeScheduler& scheduler,
                                                        std::int64_t port,
                                                        ProbeEnvironment environment) {
    if (host.empty())
        co_return std::nullopt;
    const std::string key = serverProbeTaskKey(host, port);
    // Captures copies, since the body may run after a wait. The lambda is no coroutine itself: the
    // values it passes on live in the frame of tcpLatencyProbe, so its captures need not outlive
    // the call.
    std::function<QCoro::Task<std::optional<std::int64_t>>(TaskCancelHandlePtr)> body =
        [host, port, environment](TaskCancelHandlePtr handle) {
            return tcpLatencyProbe(host, std::move(handle), port, environment);
        };
    std::optional<std::optional<std::int64_t>> latency =
        co_await scheduleKeyedTask(scheduler, std::move(signal), false, std::move(body), key);
    // The outer optional is empty when the scheduler returned no value, the inner one when the
    // probe gave no latency. Callers see none for both.
    co_return latency ? *latency : std::nullopt;
}

namespace {
// A text or null member as text (missing and null give none); anything else is refused.
std::optional<std::string> optionalText(const Json& record, const char* name) {
    if (!record.is_object())
        throw std::invalid_argument("a server record is not an object");
    auto found = record.find(name);
    if (found == record.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw std::invalid_argument(std::string("a server's \"") + name + "\" is not a text");
    return found->get<std::string>();
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

// An empty zone counts as missing. Zone "DE1" gives "de1." plus the service domain, and "addr" is
// then not read at all.
std::string serverProbeHost(const Json& server, const std::string& serviceDomain) {
    if (auto zone = optionalText(server, "zone"); zone && !zone->empty())
        return asciiLower(*zone) + "." + serviceDomain;
    return optionalText(server, "addr").value_or("");
}

// Groups by exact text, so "de" and "DE" are two countries. Records A1 A2 A3 B1 B2 C1 come out as
// A1 B1 C1 A2 B2 A3.
std::vector<Json> interleaveByCountry(const std::vector<Json>& servers) {
    std::vector<std::string> countries;
    std::map<std::string, std::vector<const Json*>> byCountry;
    for (const auto& server : servers) {
        const std::string country = optionalText(server, "country").value_or("");
        auto& group = byCountry[country];
        if (group.empty())
            countries.push_back(country);
        group.push_back(&server);
    }
    if (countries.size() <= 1)
        return servers;
    std::vector<Json> interleaved;
    interleaved.reserve(servers.size());
    // While servers are left, the longest group adds at least one in each pass, so the loop ends.
    for (std::size_t pass = 0; interleaved.size() < servers.size(); ++pass)
        for (const auto& country : countries)
            if (const auto& group = byCountry[country]; pass < group.size())
                interleaved.push_back(*group[pass]);
    return interleaved;
}

namespace {
// Needs a signal that is not null, which probeServerLatencies provides. A record without a host
// skips the scheduler and is reported with no latency.
QCoro::Task<> probeOneServer(Json server, CancelSignalPtr signal, ServerProbeCallback onResult,
                             std::string serviceDomain, ProbeScheduler& scheduler,
                             std::int64_t port, ProbeEnvironment environment) {
    const std::string host = serverProbeHost(server, serviceDomain);
    std::optional<std::int64_t> latency;
    if (!host.empty()) {
        std::optional<std::int64_t> answered =
            co_await probeServerTcp(host, signal, scheduler, port, environment);
        latency = answered;
    }
    if (!signal->cancelled() && onResult)
        onResult(server, latency);
}
} // namespace

QCoro::Task<> probeServerLatencies(std::vector<Json> servers, CancelSignalPtr signal,
                                   ServerProbeCallback onResult, std::string serviceDomain,
                                   ProbeScheduler& scheduler, std::int64_t port,
                                   ProbeEnvironment environment) {
    if (!signal)
        signal = makeCancelSignal();
    // Every step starts (and queues its probe) before the first is awaited, in this order.
    std::vector<QCoro::Task<>> steps;
    // A malformed "country" throws here, before a probe is queued. A malformed "zone" or "addr"
    // throws inside its own step and comes out at that step's co_await below.
    for (auto& server : interleaveByCountry(servers))
        steps.push_back(probeOneServer(std::move(server), signal, onResult, serviceDomain,
                                       scheduler, port, environment));
    // This order only decides when the batch ends. Each step calls back when its own probe is
    // done, so a slow server does not hold back the results after it.
    for (auto& step : steps)
        co_await std::move(step);
}

// Latencies 40, none and 35 leave `finished` at 3 and the best at 35.
void CountryProbeProgress::countProbeResult(std::optional<std::int64_t> latencyMs) {
    ++finished;
    if (latencyMs && (!bestLatencyMs || *latencyMs < *bestLatencyMs))
        bestLatencyMs = latencyMs;
}

} // namespace corvalin::connection
