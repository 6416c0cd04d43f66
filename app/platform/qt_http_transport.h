#pragma once

#include "platform/http_transport.h"

#include <QPointer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QSslConfiguration;

namespace corvalin::platform {

struct AppSettings;

struct QtHttpTransportOptions {
    // PEM file of extra trusted CA certificates, added to the system trust store.
    std::optional<std::string> extraCaFile;
    // Host name -> "address:port"; the Host header and the certificate name stay the host's.
    std::map<std::string, std::string> hostMappings;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::seconds idleConnectionLifetime{45};

    static QtHttpTransportOptions fromSettings(const AppSettings& settings);
};

// The TLS settings of the transport: the system trust store, plus the certificates of the
// extra CA file when one is set.
QSslConfiguration tlsConfigurationFor(const QtHttpTransportOptions& options);

// The real transport: one QNetworkAccessManager and its pooled connections. TLS uses the
// system trust store plus the optional extra CA and is never relaxed; redirects are followed
// only within the same origin, so headers (the bearer token) never travel to another one.
class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(QtHttpTransportOptions options);
    ~QtHttpTransport() override;

    QCoro::Task<HttpOutcome> send(HttpRequest request,
                                  std::shared_ptr<ExchangeMonitor> monitor) override;
    void close() override;

private:
    QtHttpTransportOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
};

} // namespace corvalin::platform
