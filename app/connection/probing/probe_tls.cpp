/*
 * Runs TLS client handshakes in memory, calling the library through a table of functions.
 * probeTlsContext builds the trust settings once and hands out the same context until the extra
 * roots change. start makes a handshake that shares the context; the caller then alternates
 * advance, which feeds in the peer's bytes and takes a step, with takeOutgoing, which drains what
 * must go to the peer. The first advance gets no bytes and produces the opening message. A
 * handshake holds its context, so one replaced in the cache lives on while a handshake uses it.
 */
#include "connection/probing/probe_tls.h"

#include "platform/logging.h"
#include "platform/tls_library.h"

#include <QHostAddress>
#include <QUrl>

#include <mutex>

namespace corvalin::connection::detail {

namespace log = platform::log;

class ProbeTlsContext {
public:
    ProbeTlsContext(const platform::TlsFunctions& functions, SSL_CTX* context)
        : functions(functions), context(context) {}
    ~ProbeTlsContext() { functions.contextFree(context); }
    ProbeTlsContext(const ProbeTlsContext&) = delete;
    ProbeTlsContext& operator=(const ProbeTlsContext&) = delete;

    const platform::TlsFunctions& functions;
    SSL_CTX* const context;
};

namespace {

std::shared_ptr<const ProbeTlsContext> makeContext(const std::vector<QSslCertificate>& extraRoots) {
    const platform::TlsFunctions* f = platform::tlsLibrary();
    if (!f)
        return nullptr;
    f->clearErrors();
    SSL_CTX* raw = f->contextNew(f->clientMethod());
    if (!raw) {
        log::warn(log::connection(), "The node probes cannot make a TLS context");
        f->clearErrors();
        return nullptr;
    }
    // Owned from here on, so the wrapper's destructor frees `raw` however this function ends.
    auto context = std::make_shared<ProbeTlsContext>(*f, raw);
    // What a client connection accepts: TLS 1.2 and later, the peer's chain verified.
    f->contextControl(raw, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    f->contextSetVerify(raw, SSL_VERIFY_PEER, nullptr);
    // Missing system roots are not fatal: the context is still returned and trusts the extra roots
    // added below.
    if (f->contextSetDefaultVerifyPaths(raw) != 1)
        log::warn(log::connection(), "The node probes found no system trust store");
    X509_STORE* store = f->contextCertificateStore(raw);
    for (const auto& root : extraRoots) {
        const QByteArray der = root.toDer();
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        // The parser moves the pointer it is given past what it read, so it gets the local
        // `bytes`.
        X509* certificate = f->certificateFromDer(nullptr, &bytes, der.size());
        if (!certificate) {
            log::warn(log::connection(), "The node probes skip an extra root they cannot read");
            continue;
        }
        f->storeAddCertificate(store, certificate); // takes its own reference
        f->certificateFree(certificate);
    }
    f->clearErrors(); // a root already in the store leaves an error behind; nothing failed
    return context;
}

} // namespace

std::shared_ptr<const ProbeTlsContext>
probeTlsContext(const std::vector<QSslCertificate>& extraRoots) {
    // Kept to the end of the process and never freed at its exit, when the library may
    // already have shut down.
    struct Cache {
        std::mutex mutex;
        std::vector<QSslCertificate> madeFor;
        std::shared_ptr<const ProbeTlsContext> made;
    };
    static Cache* const cache = new Cache;
    // The lock is held through the build, so threads asking at once wait for one context instead
    // of making several. A failed build leaves `made` null, and the next call tries again.
    std::lock_guard lock(cache->mutex);
    if (!cache->made || cache->madeFor != extraRoots) {
        cache->made = makeContext(extraRoots);
        cache->madeFor = extraRoots;
    }
    return cache->made;
}

struct ProbeTlsHandshake::State {
    std::shared_ptr<const ProbeTlsContext> context;
    // Bound from `context`, so it must stay declared after it: members are initialised in
    // declaration order.
    const platform::TlsFunctions& f;
    SSL* ssl = nullptr;
    BIO* incoming = nullptr; // owned by `ssl` once set
    BIO* outgoing = nullptr;

    explicit State(std::shared_ptr<const ProbeTlsContext> shared)
        : context(std::move(shared)), f(context->functions) {}
    ~State() {
        if (ssl)
            f.sslFree(ssl); // frees both buffers
        f.clearErrors();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool setUp(const std::string& serverName, const std::vector<std::string>& alpn) {
        f.clearErrors();
        ssl = f.sslNew(context->context);
        if (!ssl)
            return false;
        incoming = f.bioNew(f.memoryMethod());
        outgoing = f.bioNew(f.memoryMethod());
        // `ssl` does not own the buffers until sslSetBio, so a failure here frees whichever was
        // made; after that call ~State frees them through `ssl`.
        if (!incoming || !outgoing) {
            if (incoming)
                f.bioFree(incoming);
            if (outgoing)
                f.bioFree(outgoing);
            return false;
        }
        f.sslSetBio(ssl, incoming, outgoing);
        f.sslSetConnectState(ssl);
        const QString name = QString::fromStdString(serverName);
        if (QHostAddress address; address.setAddress(name)) {
            // An address is matched against the certificate's addresses and never sent as a
            // server name.
            if (f.parametersSetIp(f.sslParameters(ssl), serverName.c_str()) != 1)
                return false;
        } else {
            // The ASCII form of the name goes both into the handshake and into the certificate
            // check; bücher.example becomes xn--bcher-kva.example. A name that cannot be converted
            // comes back empty and is refused.
            const QByteArray ace = QUrl::toAce(name);
            if (ace.isEmpty())
                return false;
            if (f.sslControl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                             const_cast<char*>(ace.constData())) != 1)
                return false;
            f.sslSetHostFlags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (f.sslSetHost(ssl, ace.constData()) != 1)
                return false;
        }
        QByteArray wire; // each protocol as a length byte and its name
        for (const auto& protocol : alpn) {
            // The length has to fit one byte, so longer names are left out, as are empty ones.
            // "h2" and "http/1.1" give 3 + 9 = 12 bytes.
            if (protocol.empty() || protocol.size() > 255)
                continue;
            wire.append(static_cast<char>(protocol.size()));
            wire.append(protocol.data(), static_cast<qsizetype>(protocol.size()));
        }
        // This call returns 0 on success, unlike its neighbours, which return 1.
        if (!wire.isEmpty() &&
            f.sslSetAlpn(ssl, reinterpret_cast<const unsigned char*>(wire.constData()),
                         static_cast<unsigned int>(wire.size())) != 0)
            return false;
        return true;
    }
};

ProbeTlsHandshake::ProbeTlsHandshake(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProbeTlsHandshake::~ProbeTlsHandshake() = default;

std::unique_ptr<ProbeTlsHandshake>
ProbeTlsHandshake::start(std::shared_ptr<const ProbeTlsContext> context,
                         const std::string& serverName, const std::vector<std::string>& alpn) {
    if (!context)
        return nullptr;
    auto state = std::make_unique<State>(std::move(context));
    if (!state->setUp(serverName, alpn))
        return nullptr;
    return std::unique_ptr<ProbeTlsHandshake>(new ProbeTlsHandshake(std::move(state)));
}

ProbeTlsHandshake::Progress ProbeTlsHandshake::advance(const char* received, std::size_t size) {
    State& s = *state_;
    if (size > 0 &&
        s.f.bioWrite(s.incoming, received, static_cast<int>(size)) != static_cast<int>(size))
        return Progress::Failed;
    // sslError consults the error queue, so an old entry could turn a plain wait for more bytes
    // into a failure.
    s.f.clearErrors();
    const int result = s.f.sslHandshake(s.ssl);
    if (result == 1)
        return s.f.sslVerifyResult(s.ssl) == X509_V_OK ? Progress::Done : Progress::Failed;
    const int error = s.f.sslError(s.ssl, result);
    s.f.clearErrors(); // the reasons stay ours: other users of the library see a clean queue
    // An empty `incoming` shows up as WANT_READ: the caller sends what takeOutgoing gives and
    // comes back with more bytes.
    return error == SSL_ERROR_WANT_READ ? Progress::Waiting : Progress::Failed;
}

// Worth calling after Done as well, since the client's closing message may still be waiting here.
// `outgoing` grows by the pending count first and is then cut back to what was really read.
void ProbeTlsHandshake::takeOutgoing(std::string& outgoing) {
    State& s = *state_;
    const std::size_t pending = s.f.bioPending(s.outgoing);
    if (pending == 0)
        return;
    const std::size_t start = outgoing.size();
    outgoing.resize(start + pending);
    const int read = s.f.bioRead(s.outgoing, outgoing.data() + start, static_cast<int>(pending));
    outgoing.resize(start + static_cast<std::size_t>(read > 0 ? read : 0));
}

} // namespace corvalin::connection::detail
