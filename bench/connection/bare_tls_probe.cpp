/*
 * Connects to each given loopback port, completes a verified TLS handshake and closes again, using
 * plain sockets and OpenSSL on one thread. bareTlsProbes builds one client context and hands it to
 * probeAll, whose poll loop keeps up to inFlight probes going. A probe lives in a slot: open
 * starts it, advance carries it on whenever its socket is ready, and finish frees the slot for the
 * next port. The result holds the counts with the wall and CPU time of the loop alone.
 */
#include "bare_tls_probe.h"

#include "thread_cpu.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

// The client context, built once for the whole run as the probe builds its own once.
SSL_CTX* makeContext(const std::string& extraRootPem) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context)
        throw std::runtime_error("SSL_CTX_new");
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    // The BIO reads straight from the string without copying it, so the string must stay alive
    // until BIO_free.
    BIO* pem = BIO_new_mem_buf(extraRootPem.data(), static_cast<int>(extraRootPem.size()));
    X509* root = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
    BIO_free(pem);
    if (!root)
        throw std::runtime_error("the extra root");
    // The store takes its own reference, so the one held here is released right after.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), root);
    X509_free(root);
    ERR_clear_error();
    return context;
}

// An fd of -1 marks a free slot. While connecting is set there is no ssl yet; events is what poll
// should wait for next.
struct Slot {
    int fd = -1;
    SSL* ssl = nullptr;
    bool connecting = false;
    short events = 0;
};

void finish(Slot& slot) {
    if (slot.ssl)
        SSL_free(slot.ssl);
    // SSL_set_fd leaves the descriptor's ownership with the caller, so SSL_free doesn't close it.
    if (slot.fd >= 0)
        ::close(slot.fd);
    slot = {};
    // OpenSSL's error queue belongs to the thread, and an entry left by this probe could make
    // SSL_get_error misjudge another slot.
    ERR_clear_error();
}

// The measured phase, out of line so a profiler can collect it alone.
[[gnu::noinline]] BareProbeRun probeAll(SSL_CTX* context, const std::vector<int>& ports,
                                        const std::string& serverName, const std::string& alpn,
                                        int inFlight) {
    // ALPN wants each name behind a length byte: "h2" becomes 02 68 32.
    std::string alpnWire(1, static_cast<char>(alpn.size()));
    alpnWire += alpn;

    BareProbeRun run;
    std::vector<Slot> slots(static_cast<std::size_t>(inFlight));
    std::size_t next = 0;
    int active = 0;

    // Drives a slot as far as it goes; false once its probe is over.
    auto advance = [&](Slot& slot) {
        if (slot.connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            // A socket turns writable when its connect ends either way; SO_ERROR tells success
            // from failure.
            if (::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return false;
            slot.connecting = false;
            slot.ssl = SSL_new(context);
            SSL_set_fd(slot.ssl, slot.fd);
            SSL_set_tlsext_host_name(slot.ssl, serverName.c_str());
            SSL_set_hostflags(slot.ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            // Makes the chain check fail when the certificate is for another name, so the verify
            // result covers both.
            SSL_set1_host(slot.ssl, serverName.c_str());
            SSL_set_alpn_protos(slot.ssl, reinterpret_cast<const unsigned char*>(alpnWire.data()),
                                static_cast<unsigned>(alpnWire.size()));
        }
        const int result = SSL_connect(slot.ssl);
        if (result == 1) {
            if (SSL_get_verify_result(slot.ssl) == X509_V_OK)
                ++run.handshakes;
            // False means finished, not failed; success shows only in the handshake count.
            return false;
        }
        switch (SSL_get_error(slot.ssl, result)) {
        case SSL_ERROR_WANT_READ:
            slot.events = POLLIN;
            return true;
        case SSL_ERROR_WANT_WRITE:
            slot.events = POLLOUT;
            return true;
        default:
            return false;
        }
    };

    auto open = [&](Slot& slot, int port) {
        // Counted before anything can fail, so probes minus handshakes gives the failures.
        ++run.probes;
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<std::uint16_t>(port));
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int connected =
            ::connect(slot.fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
        if (connected != 0 && errno != EINPROGRESS) {
            finish(slot);
            return;
        }
        slot.connecting = true;
        slot.events = POLLOUT;
        // finish runs here before active is raised, so a probe that ends at once leaves the count
        // alone.
        if (connected == 0 && !advance(slot)) {
            finish(slot);
            return;
        }
        ++active;
    };

    const auto [userBefore, systemBefore] = threadUserSystemMs();
    const double cpuBefore = threadCpuMs();
    const auto started = std::chrono::steady_clock::now();
    std::vector<pollfd> watched;
    while (next < ports.size() || active > 0) {
        for (auto& slot : slots)
            if (slot.fd < 0 && next < ports.size())
                open(slot, ports[next++]);
        // Every probe just opened has already ended. Polling now would block forever, as there is
        // no socket to wait for.
        if (active == 0)
            continue;
        watched.clear();
        // Free slots get an entry too, so watched[i] always belongs to slots[i]; poll ignores
        // negative descriptors.
        for (const auto& slot : slots)
            watched.push_back({slot.fd, slot.fd >= 0 ? slot.events : short(0), 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].fd < 0 || watched[i].revents == 0)
                continue;
            if (!advance(slots[i])) {
                finish(slots[i]);
                --active;
            }
        }
    }
    run.elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    run.cpuMs = threadCpuMs() - cpuBefore;
    const auto [userAfter, systemAfter] = threadUserSystemMs();
    run.userMs = userAfter - userBefore;
    run.systemMs = systemAfter - systemBefore;
    return run;
}

} // namespace

BareProbeRun bareTlsProbes(const std::vector<int>& ports, const std::string& extraRootPem,
                           const std::string& serverName, const std::string& alpn, int inFlight) {
    // Built outside the measured phase, so loading the roots doesn't count.
    SSL_CTX* context = makeContext(extraRootPem);
    const BareProbeRun run = probeAll(context, ports, serverName, alpn, inFlight);
    SSL_CTX_free(context);
    return run;
}

} // namespace bench
