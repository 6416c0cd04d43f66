#pragma once

// The probes' own TLS client handshake. Every probe of a sweep trusts the same roots, so the
// trust store and the rest of the client context are built once and shared: building them for
// each probe (the system roots parsed and sorted into a fresh store) cost more than the
// handshake itself. The handshake runs over memory buffers, so the probe keeps its own TCP
// socket and feeds it the bytes. It checks what a client connection would: the chain against
// the system roots and the extra ones, and the server name (sent, and matched against the
// certificate).

#include <QSslCertificate>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace corvalin::connection::detail {

class ProbeTlsContext;

// The shared client context trusting the system roots and `extraRoots`, made again only when
// the extra roots change; null when the TLS library is missing or refuses the set-up.
std::shared_ptr<const ProbeTlsContext>
probeTlsContext(const std::vector<QSslCertificate>& extraRoots);

class ProbeTlsHandshake {
public:
    enum class Progress { Waiting, Done, Failed };

    // Null when the handshake cannot be set up (no context, a name the library refuses).
    static std::unique_ptr<ProbeTlsHandshake> start(std::shared_ptr<const ProbeTlsContext> context,
                                                    const std::string& serverName,
                                                    const std::vector<std::string>& alpn);
    ~ProbeTlsHandshake();
    ProbeTlsHandshake(const ProbeTlsHandshake&) = delete;
    ProbeTlsHandshake& operator=(const ProbeTlsHandshake&) = delete;

    // Takes the peer's bytes (none at the start) and moves the handshake on as far as they go.
    Progress advance(const char* received, std::size_t size);
    // Appends the bytes the handshake wants sent to the peer now to `outgoing`.
    void takeOutgoing(std::string& outgoing);

private:
    struct State;
    explicit ProbeTlsHandshake(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace corvalin::connection::detail
