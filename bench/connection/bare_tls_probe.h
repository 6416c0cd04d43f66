#pragma once

// The floor under the node probe's CPU: the same TLS client handshake with the same checks
// (the chain against the system roots and an extra root, the server name sent and matched, ALPN
// offered, TLS 1.2 and later, no session resumed), done by a bare loop over `poll` with the TLS
// library reading and writing the sockets itself, with as many handshakes in flight as the
// probe scheduler has slots. No event loop, no coroutine, no scheduler, no timer: what is left
// is what any client pays for these checks on these nodes.

#include <string>
#include <vector>

namespace bench {

struct BareProbeRun {
    int probes = 0;     // nodes tried
    int handshakes = 0; // handshakes completed and verified
    double cpuMs = 0;   // CPU time of the calling thread
    double userMs = 0;
    double systemMs = 0;
    double elapsedMs = 0;
};

// Probes every port of `ports` on 127.0.0.1 once, `inFlight` at a time, trusting `extraRootPem`
// besides the system roots and checking the certificate for `serverName`.
BareProbeRun bareTlsProbes(const std::vector<int>& ports, const std::string& extraRootPem,
                           const std::string& serverName, const std::string& alpn, int inFlight);

} // namespace bench
