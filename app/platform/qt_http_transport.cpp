#include "platform/qt_http_transport.h"

#include "platform/local_file.h"
#include "platform/logging.h"

#include "platform/settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <cerrno>
#include <netdb.h>

namespace corvalin::platform {

namespace {

constexpr const char* kConnectTimeoutText = "HTTP connection timed out";

TransportFailure failureOf(QNetworkReply& reply, bool connectTimedOut, bool headTimedOut) {
    const QString host = reply.url().host();
    if (headTimedOut) {
        return {TransportFailureKind::HeadTimeout,
                "No response head within the time limit (" + host.toStdString() + ")",
                std::nullopt};
    }
    if (connectTimedOut) {
        return {TransportFailureKind::ConnectTimeout,
                std::string(kConnectTimeoutText) + " (" + host.toStdString() + ")", std::nullopt};
    }
    const std::string text = reply.errorString().toStdString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {TransportFailureKind::Socket, "Connection refused", ECONNREFUSED};
    case QNetworkReply::HostNotFoundError:
        return {TransportFailureKind::Socket, "Failed host lookup: '" + host.toStdString() + "'",
                EAI_NONAME};
    case QNetworkReply::TimeoutError:
        return {TransportFailureKind::Socket, "Connection timed out", std::nullopt};
    case QNetworkReply::RemoteHostClosedError:
        return {TransportFailureKind::Protocol, "Connection closed before full answer was received",
                std::nullopt};
    case QNetworkReply::SslHandshakeFailedError:
        return {TransportFailureKind::Tls, "HandshakeException: " + text, std::nullopt};
    case QNetworkReply::OperationCanceledError:
        return {TransportFailureKind::Cancelled, "Request cancelled", std::nullopt};
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return {TransportFailureKind::Socket, text, ENETUNREACH};
    default:
        return {TransportFailureKind::Protocol, text, std::nullopt};
    }
}

} // namespace

struct QtHttpTransport::Tls {
    QSslConfiguration configuration;
};

QSslConfiguration tlsConfigurationFor(const QtHttpTransportOptions& options) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!options.extraCaFile)
        return configuration; // the system trust store, loaded as connections need it
    // Read like every local file the client is pointed at: no FIFO, device or endless file.
    constexpr std::size_t kMaxCaFileBytes = 4 << 20;
    const LocalFileRead file = readLocalFile(*options.extraCaFile, {kMaxCaFileBytes});
    if (!file.content) {
        log::warn(log::http(), "The extra CA file ", *options.extraCaFile, " ",
                  describeProblem(file.problem, kMaxCaFileBytes),
                  "; only the system trust store is used");
        return configuration;
    }
    const auto extra =
        QSslCertificate::fromData(QByteArray::fromStdString(*file.content), QSsl::Pem);
    if (extra.isEmpty()) {
        log::warn(log::http(),
                  "The extra CA file holds no certificate; only the system trust store is used");
        return configuration;
    }
    // Naming any CA turns off the on-demand loading of the system's roots, so they are
    // listed here explicitly: the extra CA adds to the system trust store, never replaces it.
    static const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(systemRoots + extra);
    return configuration;
}

QtHttpTransportOptions QtHttpTransportOptions::fromSettings(const AppSettings& settings) {
    QtHttpTransportOptions options;
    options.extraCaFile = settings.extraCaFile;
    options.hostMappings = settings.hostMappings;
    return options;
}

QtHttpTransport::QtHttpTransport(QtHttpTransportOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()),
      tls_(std::make_unique<Tls>(Tls{tlsConfigurationFor(options_)})) {}

QtHttpTransport::~QtHttpTransport() {
    // Replies still parented to the manager go with it; the manager must die on its thread's
    // event loop turn so that no signal of a dying reply reaches a freed coroutine.
    if (manager_)
        manager_.release()->deleteLater();
}

void QtHttpTransport::close() {
    if (!manager_)
        return;
    manager_->clearConnectionCache();
}

QCoro::Task<HttpOutcome> QtHttpTransport::send(HttpRequest request,
                                               std::shared_ptr<ExchangeMonitor> monitor) {
    QUrl target = request.url;
    QNetworkRequest networkRequest;
    const std::string host = target.host().toStdString();
    if (const auto mapped = options_.hostMappings.find(host);
        mapped != options_.hostMappings.end()) {
        // Connect to the mapped address while keeping the name for Host and the certificate.
        const QUrl address(QString::fromStdString("//" + mapped->second));
        const int originalPort = target.port();
        QByteArray hostHeader = QByteArray::fromStdString(host);
        if (originalPort > 0)
            hostHeader += ":" + QByteArray::number(originalPort);
        target.setHost(address.host());
        if (address.port() > 0)
            target.setPort(address.port());
        networkRequest.setRawHeader("Host", hostHeader);
        networkRequest.setPeerVerifyName(QString::fromStdString(host));
    }
    networkRequest.setUrl(target);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name),
                                    QByteArray::fromStdString(value));
    }
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                                        : QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                                static_cast<int>(options_.idleConnectionLifetime.count()));
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setSslConfiguration(tls_->configuration);

    QNetworkReply* reply = nullptr;
    const QByteArray verb = QByteArray::fromStdString(request.method);
    if (!request.body && verb != "GET" && verb != "HEAD") {
        // A write without a body still says so: some servers refuse (411) or wait for a
        // body that never comes when a POST, PUT or DELETE has no length.
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    }
    if (request.body) {
        reply = manager_->sendCustomRequest(networkRequest, verb,
                                            QByteArray::fromStdString(*request.body));
    } else {
        reply = manager_->sendCustomRequest(networkRequest, verb);
    }
    QPointer<QNetworkReply> guard(reply);

    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&connectTimedOut, reply] {
        connectTimedOut = true;
        reply->abort();
    });
    auto connected = [&connectTimer, monitor] {
        connectTimer.stop();
        monitor->mayHaveReachedServer = true;
    };
    QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, connected);
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &connectTimer,
                     [connected](qint64 sent, qint64) {
                         if (sent > 0)
                             connected();
                     });
    // The connect limit counts from the moment a connection for this request is being made:
    // a request that waits for a free pooled connection, or goes out on a kept one, is not
    // connecting and only its attempt's time bounds it.
    QObject::connect(
        reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
        [&connectTimer, limit = options_.connectTimeout] { connectTimer.start(limit); });
    monitor->abort = [guard] {
        if (guard)
            guard->abort();
    };
    // The head limit counts from sending; the status line and headers stop it.
    bool headTimedOut = false;
    QTimer headTimer;
    headTimer.setSingleShot(true);
    QObject::connect(&headTimer, &QTimer::timeout, reply, [&headTimedOut, reply] {
        headTimedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &headTimer,
                     [&headTimer] { headTimer.stop(); });
    if (request.headTimeout)
        headTimer.start(*request.headTimeout);
    // An answer larger than the caller's bound is cut off as soon as it says or shows so,
    // before it fills memory.
    bool bodyTooLarge = false;
    {
        const auto limit = static_cast<qint64>(request.maxBodyBytes);
        auto check = [reply, limit, &bodyTooLarge](qint64 received) {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (received > limit || (declared.isValid() && declared.toLongLong() > limit)) {
                bodyTooLarge = true;
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer,
                         [check] { check(0); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &connectTimer,
                         [check](qint64 received, qint64) { check(received); });
    }

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    connectTimer.stop();
    headTimer.stop();
    monitor->abort = nullptr;

    HttpOutcome outcome;
    if (bodyTooLarge) {
        reply->deleteLater();
        co_return TransportFailure{TransportFailureKind::Protocol,
                                   "Response body exceeds " + std::to_string(request.maxBodyBytes) +
                                       " bytes",
                                   std::nullopt};
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!headTimedOut && status.isValid() &&
        reply->error() != QNetworkReply::OperationCanceledError &&
        reply->error() != QNetworkReply::RemoteHostClosedError) {
        monitor->mayHaveReachedServer = true;
        HttpResponse response{
            status.toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString(),
            reply->readAll().toStdString()};
        if (reply->hasRawHeader("Location"))
            response.location = reply->rawHeader("Location").toStdString();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headers.emplace_back(name.toLower().toStdString(), value.toStdString());
        outcome = std::move(response);
    } else {
        const TransportFailure failure = failureOf(*reply, connectTimedOut, headTimedOut);
        if (failure.kind == TransportFailureKind::Tls && manager_) {
            // Connections are pooled by host and port, not by TLS settings: never reuse one
            // after a failed handshake.
            manager_->clearConnectionCache();
        }
        outcome = failure;
    }
    reply->deleteLater();
    co_return outcome;
}

} // namespace corvalin::platform
