
#include <httplib.h>

#include "https_test_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace backend_test {

HttpsTestServer::HttpsTestServer(const TestCertificates& certificates, Handler handler)
    : server_(std::make_unique<httplib::SSLServer>(certificates.serverCertFile.c_str(),
                                                   certificates.serverKeyFile.c_str())),
      handler_(std::move(handler)) {
    if (!server_->is_valid())
        throw std::runtime_error("test server: bad certificate");
    auto route = [this](const httplib::Request& request, httplib::Response& response) {
        SeenRequest seen{request.method, request.path, {}, request.remote_port};
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            seen.headers[lower] = value;
        }
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
        }
        if (handler_) {
            handler_(request, response);
        } else {
            response.set_content(R"({"code":0,"message":"ok"})", "application/json");
        }
    };
    const std::string any = R"(/.*)";
    server_->Get(any, route);
    server_->Post(any, route);
    server_->Put(any, route);
    server_->Delete(any, route);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("test server: cannot bind");
    // Short keep-alive so that stopping does not wait long for idle connections.
    server_->set_keep_alive_timeout(1);
    server_->set_tcp_nodelay(true);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stopping before the accept loop runs would be missed; wait until it does.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer() {
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::vector<SeenRequest> HttpsTestServer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

} // namespace backend_test
