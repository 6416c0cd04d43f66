#pragma once

#include "https_server.h"
#include "outside_hosts.h"
#include "probe_nodes.h"
#include "service.h"
#include "tls_material.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace standin {

// Serves the service over HTTPS and the control endpoint over plain HTTP on loopback. Ports of
// 0 pick free ones.
class HttpFront {
public:
    HttpFront(Service& service, const TlsMaterial& tls, ServerLimits limits = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds both listeners; false when a port cannot be bound.
    bool bind(const std::string& apiHost, int apiPort, int controlPort);
    void start();
    void stop();
    int apiPort() const { return apiPort_; }
    int controlPort() const { return controlPort_; }
    OutsideHosts& outsideHosts() { return outside_; }
    ProbeNodes& probeNodes() { return nodes_; }

private:
    void setUpControl();

    Service& service_;
    // Declared before the listener, whose handler asks it first.
    OutsideHosts outside_;
    HttpsServer api_;
    ProbeNodes nodes_; // the configuration's nodes on loopback
    std::unique_ptr<httplib::Server> control_;
    std::thread controlThread_;
    int apiPort_ = -1;
    int controlPort_ = -1;
};

} // namespace standin
