#pragma once

#include "test_certificates.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace backend_test {

struct SeenRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    int remotePort = 0;                         // tells connections apart
};

// A small HTTPS server on a loopback port, in a thread of its own, keeping connections
// alive. Every request is recorded and answered by `handler` (default: 200 {"code":0}).
class HttpsTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit HttpsTestServer(const TestCertificates& certificates, Handler handler = {});
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    std::vector<SeenRequest> seen() const;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    Handler handler_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::thread thread_;
};

} // namespace backend_test
