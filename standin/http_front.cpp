#include "http_front.h"

#include "card_provider.h"
#include "json_access.h"
#include "payment_pace.h"
#include "rule_sets.h"
#include "tunnel_config.h"

#include <httplib.h>

namespace standin {
namespace {

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

Reply controlOk(const Json& data = nullptr) {
    return success(data);
}

} // namespace

HttpFront::HttpFront(Service& service, const TlsMaterial& tls, ServerLimits limits)
    : service_(service), api_(
                             tls,
                             [this, &service](const Call& call) {
                                 // The outside hosts of discovery and the card provider
                                 // are told apart by Host.
                                 if (auto card = cardProvider().handle(call))
                                     return *card;
                                 if (auto outside = outside_.handle(call))
                                     return *outside;
                                 return service.handle(call);
                             },
                             service.maxBodyBytes(), limits),
      nodes_(tls, static_cast<int>(tunnelNodeHostNames().size())),
      control_(std::make_unique<httplib::Server>()) {
    setUpControl();
}

HttpFront::~HttpFront() {
    stop();
}

void HttpFront::setUpControl() {
    httplib::Server& server = *control_;
    outside_.registerControl(server);
    paymentPace().registerControl(server);
    addRuleSetControl(server, service_.ruleSets());
    nodes_.registerControl(server);
    const auto answer = [](httplib::Response& response, const std::function<Reply()>& work) {
        try {
            send(response, work());
        } catch (const ServiceFailure& failure) {
            send(response, envelope(failure.status(), failure.code(), failure.what()));
        }
    };
    const auto jsonBody = [](const httplib::Request& request) {
        Json body = parseRequestJson(request.body);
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
    server.Post("/control/bootstrap", [this, answer, jsonBody](const httplib::Request& request,
                                                               httplib::Response& response) {
        answer(response, [&] {
            service_.control().setBootstrapSwitch(BootstrapSwitch::fromJson(jsonBody(request)));
            return controlOk();
        });
    });
    server.Post("/control/membership", [this, answer, jsonBody](const httplib::Request& request,
                                                                httplib::Response& response) {
        answer(response, [&] {
            const Json body = jsonBody(request);
            if (!service_.setMembershipSwitch(textMember(body, "account"), body))
                throw ServiceFailure(404, "No such account");
            return controlOk();
        });
    });
    server.Post("/control/support/reply", [this, answer, jsonBody](const httplib::Request& request,
                                                                   httplib::Response& response) {
        answer(response, [&] {
            const Json body = jsonBody(request);
            std::optional<std::int64_t> ticket;
            if (body.contains("ticket") && !body["ticket"].is_null()) {
                if (!body["ticket"].is_number_integer())
                    throw ServiceFailure(400, "\"ticket\" must be an integer");
                ticket = body["ticket"].get<std::int64_t>();
            }
            if (!service_.answerTicket(textMember(body, "account"), ticket,
                                       textMember(body, "text")))
                throw ServiceFailure(404, "No such account or ticket");
            return controlOk();
        });
    });
    server.Post("/control/wallet", [this, answer, jsonBody](const httplib::Request& request,
                                                            httplib::Response& response) {
        answer(response, [&] {
            const Json body = jsonBody(request);
            if (!service_.setWalletSwitch(textMember(body, "account"), body))
                throw ServiceFailure(404, "No such account");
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
    apiPort_ = api_.bind(apiHost, apiPort);
    // The control endpoint never leaves this machine.
    controlPort_ = controlPort == 0
                       ? control_->bind_to_any_port("127.0.0.1")
                       : (control_->bind_to_port("127.0.0.1", controlPort) ? controlPort : -1);
    if (!nodes_.start())
        return false;
    service_.setNodePorts(nodes_.ports());
    return apiPort_ > 0 && controlPort_ > 0;
}

void HttpFront::start() {
    api_.start();
    controlThread_ = std::thread([this] { control_->listen_after_bind(); });
}

void HttpFront::stop() {
    nodes_.stop();
    api_.stop();
    control_->stop();
    if (controlThread_.joinable())
        controlThread_.join();
}

} // namespace standin
