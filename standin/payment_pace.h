#pragma once

#include "service_types.h"

#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace standin {

// How payments move on while the client polls them. By default each confirmation moves a
// payment one step (pending, processing, succeeded); with `pollsToSettle` set, a payment (or
// subscription) stays "processing" until that many status checks, then ends in `outcome`
// ("succeeded" or "failed"). Thread-safe; the control endpoint sets it.
struct PaymentPaceSettings {
    std::optional<int> pollsToSettle;
    std::string outcome = "succeeded";
};

class PaymentPace {
public:
    PaymentPaceSettings current() const;
    void set(PaymentPaceSettings settings);
    void reset();
    // POST /control/payments {"polls_to_settle", "outcome"}, DELETE /control/payments,
    // GET /control/payments (the pace and the card tokens issued so far).
    void registerControl(httplib::Server& server);

private:
    mutable std::mutex mutex_;
    PaymentPaceSettings settings_;
};

PaymentPace& paymentPace();

// What a payment method that is completed elsewhere answers: a QR text for WeChat Pay (its
// app scans "weixin://" links), a payment page for the others.
std::string paymentRedirectFor(const std::string& method, std::int64_t paymentId);

// One status check of a paced payment or subscription: counts the poll in `record` ("polls")
// and answers the status it reaches, or none when no pace is set (the default steps apply).
std::optional<std::string> pacedStatus(Json& record);

} // namespace standin
