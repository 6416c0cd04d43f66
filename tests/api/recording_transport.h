#pragma once

#include "platform/http_transport.h"

#include <memory>
#include <string>
#include <vector>

namespace api_tests {

// Records every request and answers each with the body it is given (HTTP 200, JSON).
class RecordingTransport final : public corvalin::platform::HttpTransport {
public:
    struct Shared {
        std::vector<corvalin::platform::HttpRequest> requests;
        std::string answer = R"({"code":0,"message":"ok","data":null})";
        bool failTransport = false; // answer with a refused connection instead
    };

    explicit RecordingTransport(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    QCoro::Task<corvalin::platform::HttpOutcome>
    send(corvalin::platform::HttpRequest request,
         std::shared_ptr<corvalin::platform::ExchangeMonitor>) override {
        shared_->requests.push_back(request);
        if (shared_->failTransport) {
            co_return corvalin::platform::TransportFailure{
                corvalin::platform::TransportFailureKind::Socket, "Connection refused", 111};
        }
        co_return corvalin::platform::HttpResponse{200, "application/json", shared_->answer};
    }
    void close() override {}

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace api_tests
