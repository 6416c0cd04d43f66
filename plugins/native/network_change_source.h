#pragma once

// Tells when the machine's links, addresses or routes may have changed.

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace corvalin::plugins {

class NetworkChangeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// Listens on a route netlink socket for link, address and route changes. Reading needs no
// privileges. When the socket cannot be opened, `error()` says why and no change is ever
// reported.
class RouteNetlinkSource : public NetworkChangeSource {
    Q_OBJECT
public:
    explicit RouteNetlinkSource(QObject* parent = nullptr);
    ~RouteNetlinkSource() override;

    const std::string& error() const { return error_; }

private:
    void drain();

    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string error_;
};

} // namespace corvalin::plugins
