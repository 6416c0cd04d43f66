#include "payment_pace.h"

#include "card_provider.h"
#include "crypto_util.h"
#include "json_access.h"

#include <httplib.h>

namespace standin {

PaymentPace& paymentPace() {
    static PaymentPace pace;
    return pace;
}

PaymentPaceSettings PaymentPace::current() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void PaymentPace::set(PaymentPaceSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

void PaymentPace::reset() {
    set({});
}

void PaymentPace::registerControl(httplib::Server& server) {
    const auto reply = [](httplib::Response& response, const Reply& answer) {
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    };
    server.Post("/control/payments", [this, reply](const httplib::Request& request,
                                                   httplib::Response& response) {
        try {
            const Json body = parseRequestJson(request.body);
            if (!body.is_object())
                throw ServiceFailure(400, "The body must be a JSON object");
            PaymentPaceSettings settings;
            if (body.contains("polls_to_settle") && !body["polls_to_settle"].is_null()) {
                if (!body["polls_to_settle"].is_number_integer() ||
                    body["polls_to_settle"].get<int>() < 1)
                    throw ServiceFailure(400, "polls_to_settle must be a whole number from 1");
                settings.pollsToSettle = body["polls_to_settle"].get<int>();
            }
            if (body.contains("outcome")) {
                if (!body["outcome"].is_string() ||
                    (body["outcome"] != "succeeded" && body["outcome"] != "failed"))
                    throw ServiceFailure(400, "outcome must be \"succeeded\" or \"failed\"");
                settings.outcome = body["outcome"].get<std::string>();
            }
            set(settings);
            reply(response, success(nullptr));
        } catch (const ServiceFailure& failure) {
            reply(response, envelope(failure.status(), failure.code(), failure.what()));
        }
    });
    server.Delete("/control/payments",
                  [this, reply](const httplib::Request&, httplib::Response& response) {
                      reset();
                      reply(response, success(nullptr));
                  });
    server.Get("/control/payments",
               [this, reply](const httplib::Request&, httplib::Response& response) {
                   const PaymentPaceSettings settings = current();
                   Json data = Json::object();
                   data["polls_to_settle"] =
                       settings.pollsToSettle ? Json(*settings.pollsToSettle) : Json(nullptr);
                   data["outcome"] = settings.outcome;
                   data["card_tokens_issued"] = cardProvider().issuedCount();
                   reply(response, success(data));
               });
}

std::string paymentRedirectFor(const std::string& method, std::int64_t paymentId) {
    if (method == "wechat_pay")
        return "weixin://wxpay/bizpayurl?pr=" + randomHex(8);
    return "https://pay.standin.test/" + method + "/" + std::to_string(paymentId);
}

std::optional<std::string> pacedStatus(Json& record) {
    const PaymentPaceSettings settings = paymentPace().current();
    if (!settings.pollsToSettle)
        return std::nullopt;
    const std::string status = textMember(record, "status");
    if (status != "pending" && status != "processing")
        return status; // already settled
    const std::int64_t polls = intMember(record, "polls") + 1;
    record["polls"] = polls;
    if (polls < *settings.pollsToSettle)
        return std::string("processing");
    return settings.outcome;
}

} // namespace standin
