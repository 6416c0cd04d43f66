#pragma once

#include "connection/probing/cancel_signal.h"
#include "connection/probing/keyed_task_scheduler.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <QSslCertificate>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::connection {

// The outcome of one node probe. Reachability is the node selector's call.
//   connected, no TLS name          latency, -, -
//   connected, handshake completed  latency, true, -
//   connected, handshake failed     latency, false, "tls_error"
//   connected, handshake past 4 s   latency, false, "tls_timeout"
//   no connection 3 s after the name was resolved       -, -, "tcp_timeout"
//   refused, unreachable, unresolved, empty server, port < 1   -, -, "tcp_error"
//   the task's cancel handle fired first                -, -, "aborted"
struct NodeProbeResult {
    std::optional<std::int64_t> latency; // whole milliseconds, name resolution included
    std::optional<bool> tlsOk;
    std::optional<std::string> errorCode;

    bool operator==(const NodeProbeResult&) const = default;
};

namespace probe_codes {
inline constexpr const char* kTcpError = "tcp_error";
inline constexpr const char* kTcpTimeout = "tcp_timeout";
inline constexpr const char* kTlsError = "tls_error";
inline constexpr const char* kTlsTimeout = "tls_timeout";
inline constexpr const char* kAborted = "aborted";
} // namespace probe_codes

// The time limits and the trust of the probes. Tests point them at virtual time and at the
// stand-in's certificate authority; the app uses the defaults (real time, the system store).
struct ProbeEnvironment {
    platform::Timers* timers = nullptr; // none: the real timers
    std::chrono::milliseconds nodeConnectLimit{3000};
    std::chrono::milliseconds handshakeLimit{4000};
    std::chrono::milliseconds serverConnectLimit{4000};
    // Added to the system trust store (never replacing it) for the node handshakes.
    std::vector<QSslCertificate> extraCaCertificates;

    platform::Timers& clock() const;
};
// The environment the app's probes use; set once at start (the extra CA of the settings).
ProbeEnvironment& probeEnvironment();

// Probes one tunnel node: resolve the name, connect (at most 3 s counted after resolution),
// then, when `tlsServerName` is set and not empty, a TLS handshake on the same socket with that
// name (sent and checked), `alpn` offered and the system trust, at most 4 s. Sends no data,
// closes every socket on every path, never fails; "aborted" once `handle` fires.
QCoro::Task<NodeProbeResult> probeNode(std::string server, std::int64_t port,
                                       TaskCancelHandlePtr handle, std::vector<std::string> alpn,
                                       std::optional<std::string> tlsServerName,
                                       ProbeEnvironment environment = probeEnvironment());

// The server list's probes: a TCP connect to port 443 of a zone's probe host.
inline constexpr std::int64_t kServerProbePort = 443;

// Whole milliseconds of a TCP connect to `host`:`port` (at most 4 s), none on any failure or
// cancellation.
QCoro::Task<std::optional<std::int64_t>>
tcpLatencyProbe(std::string host, TaskCancelHandlePtr handle, std::int64_t port = kServerProbePort,
                ProbeEnvironment environment = probeEnvironment());

// "tcp|<host>|443": two screens probing one host at once share one probe.
std::string serverProbeTaskKey(const std::string& host, std::int64_t port = kServerProbePort);

// `tcpLatencyProbe` through `scheduler` at normal priority; none at once for an empty host.
QCoro::Task<std::optional<std::int64_t>>
probeServerTcp(std::string host, CancelSignalPtr signal,
               ProbeScheduler& scheduler = probeScheduler(), std::int64_t port = kServerProbePort,
               ProbeEnvironment environment = probeEnvironment());

// Where a server record of the server list is probed: its "zone" in lower case, "." and the
// service domain; else its "addr"; else the empty text. Throws for a "zone" or "addr" that is
// neither text nor null.
std::string serverProbeHost(const Json& server, const std::string& serviceDomain);

// The servers reordered so consecutive probes alternate between countries ("country", missing
// or null being the empty text): first of each country in order of first appearance, then the
// second of each, and so on. One country or none: an unchanged copy.
std::vector<Json> interleaveByCountry(const std::vector<Json>& servers);

using ServerProbeCallback =
    std::function<void(const Json& server, std::optional<std::int64_t> latencyMs)>;

// Probes every server in country-interleaved order through the scheduler, all queued at once;
// reports each result unless `signal` has fired; completes when every server was handled.
QCoro::Task<> probeServerLatencies(std::vector<Json> servers, CancelSignalPtr signal,
                                   ServerProbeCallback onResult, std::string serviceDomain,
                                   ProbeScheduler& scheduler = probeScheduler(),
                                   std::int64_t port = kServerProbePort,
                                   ProbeEnvironment environment = probeEnvironment());

// The progress of one batch of server probes, as the dashboard and the server list keep it and
// the latency badge shows it.
struct CountryProbeProgress {
    int total = 0;
    int finished = 0;
    std::optional<std::int64_t> bestLatencyMs;

    // One result, reachable or not; an equal latency keeps the best one.
    void countProbeResult(std::optional<std::int64_t> latencyMs);
    bool operator==(const CountryProbeProgress&) const = default;
};

// Sockets of the probes alive right now (tests check that none is left behind).
int liveProbeSockets();

} // namespace corvalin::connection
