#include "http_front.h"

#include "json_access.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace standin {
namespace {

constexpr std::size_t kWorkerThreads = 64;

Call toCall(const httplib::Request& request) {
    Call call;
    call.method = request.method;
    call.target = request.target.substr(0, request.target.find('?'));
    for (const auto& [name, value] : request.params)
        call.query.emplace(name, value);
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The library files the connection's addresses among the headers; they are none.
        if (lower == "local_addr" || lower == "local_port" || lower == "remote_addr" ||
            lower == "remote_port") {
            continue;
        }
        call.headers[lower] = value;
    }
    call.body = request.body;
    call.remote = request.remote_addr;
    return call;
}

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

Reply controlOk(const Json& data = nullptr) {
    return success(data);
}

} // namespace

HttpFront::HttpFront(Service& service, const TlsMaterial& tls)
    : service_(service),
      api_(std::make_unique<httplib::SSLServer>(tls.serverCert.get(), tls.serverKey.get())),
      control_(std::make_unique<httplib::Server>()) {
    setUpApi();
    setUpControl();
}

HttpFront::~HttpFront() {
    stop();
}

void HttpFront::setUpApi() {
    httplib::Server& server = *api_;
    // The library owns the queue it is given.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_keep_alive_max_count(100000);
    server.set_payload_max_length(service_.maxBodyBytes());
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        const Reply reply = service_.handle(toCall(request));
        if (reply.delay.count() > 0)
            std::this_thread::sleep_for(reply.delay);
        send(response, reply);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    // Answers the library makes itself (oversized body, malformed request) get an envelope too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty())
            return;
        const int status = response.status;
        const char* message = status == 413 ? "Request body too large" : "Bad request";
        send(response, envelope(status, status, message));
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            send(response, envelope(500, 500, "Internal server error"));
        });
}

void HttpFront::setUpControl() {
    httplib::Server& server = *control_;
    const auto answer = [](httplib::Response& response, const std::function<Reply()>& work) {
        try {
            send(response, work());
        } catch (const ServiceFailure& failure) {
            send(response, envelope(failure.status(), failure.code(), failure.what()));
        }
    };
    const auto jsonBody = [](const httplib::Request& request) {
        Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object())
            throw ServiceFailure(400, "The body must be a JSON object");
        return body;
    };
    server.Get("/control/health", [answer](const httplib::Request&, httplib::Response& response) {
        answer(response, [] { return controlOk(Json{{"ok", true}}); });
    });
    server.Post("/control/faults", [this, answer, jsonBody](const httplib::Request& request,
                                                            httplib::Response& response) {
        answer(response, [&] {
            service_.control().addFault(Fault::fromJson(jsonBody(request)));
            return controlOk();
        });
    });
    server.Delete("/control/faults",
                  [this, answer](const httplib::Request&, httplib::Response& response) {
                      answer(response, [&] {
                          service_.control().clearFaults();
                          return controlOk();
                      });
                  });
    server.Get("/control/codes",
               [this, answer](const httplib::Request& request, httplib::Response& response) {
                   answer(response, [&] {
                       const auto code = service_.control().lastCode(request.get_param_value("to"));
                       if (!code)
                           throw ServiceFailure(404, "No code was sent to that recipient");
                       return controlOk(*code);
                   });
               });
    server.Get("/control/requests", [this, answer](const httplib::Request& request,
                                                   httplib::Response& response) {
        answer(response, [&] {
            std::uint64_t since = 0;
            try {
                since =
                    request.has_param("since") ? std::stoull(request.get_param_value("since")) : 0;
            } catch (const std::exception&) {
                throw ServiceFailure(400, "\"since\" must be a number");
            }
            return controlOk(service_.control().requestsSince(since));
        });
    });
    server.Delete("/control/requests",
                  [this, answer](const httplib::Request&, httplib::Response& response) {
                      answer(response, [&] {
                          service_.control().clearLog();
                          return controlOk();
                      });
                  });
    server.Post("/control/role", [this, answer, jsonBody](const httplib::Request& request,
                                                          httplib::Response& response) {
        answer(response, [&] {
            const Json body = jsonBody(request);
            if (!service_.setRole(textMember(body, "account"), textMember(body, "role"))) {
                throw ServiceFailure(404, "No such account");
            }
            return controlOk();
        });
    });
}

bool HttpFront::bind(const std::string& apiHost, int apiPort, int controlPort) {
    apiPort_ = apiPort == 0 ? api_->bind_to_any_port(apiHost)
                            : (api_->bind_to_port(apiHost, apiPort) ? apiPort : -1);
    // The control endpoint never leaves this machine.
    controlPort_ = controlPort == 0
                       ? control_->bind_to_any_port("127.0.0.1")
                       : (control_->bind_to_port("127.0.0.1", controlPort) ? controlPort : -1);
    return apiPort_ > 0 && controlPort_ > 0;
}

void HttpFront::start() {
    apiThread_ = std::thread([this] { api_->listen_after_bind(); });
    controlThread_ = std::thread([this] { control_->listen_after_bind(); });
}

void HttpFront::stop() {
    api_->stop();
    control_->stop();
    if (apiThread_.joinable())
        apiThread_.join();
    if (controlThread_.joinable())
        controlThread_.join();
}

} // namespace standin
