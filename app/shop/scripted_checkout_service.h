/*
 * Plays the checkout's service and card provider from prepared answers. A test queues answers with
 * script(), built by ok, refused, thrown or held, then runs the checkout and inspects the recorded
 * calls. The Json operations all go through answer(), which logs the call, picks the next scripted
 * entry, waits on its gate if it has one, and then throws or replies. Operations with a typed
 * result wrap that same path and convert the reply. The card token client is simpler: it returns
 * one fixed outcome for each request.
 */
#pragma once

// A checkout service that answers from a script and records every call, for the checkout's
// tests (in virtual time) and the snapshot tool. An answer may be held until it is released,
// to put a close or a restart between a request and its answer.

#include "platform/one_shot.h"
#include "shop/card_token_client.h"
#include "shop/checkout_service.h"

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvalin::shop::scripted {

// The fields are checked in the order gate, throws, then the reply itself, so an answer can be
// held first and fail afterwards. The helpers below fill the struct by position, so reordering its
// fields breaks them.
struct Scripted {
    int code = 0;
    std::string message;
    std::optional<Json> data;
    std::optional<std::string> throws;             // fail with this text instead of answering
    std::shared_ptr<platform::OneShot<bool>> gate; // held until completed
};

inline Scripted ok(Json data) {
    return Scripted{0, "", std::move(data), {}, {}};
}
inline Scripted refused(int code, std::string message) {
    return Scripted{code, std::move(message), std::nullopt, {}, {}};
}
// The code stays 0 but is not read, since the throw comes before the reply is built.
inline Scripted thrown(std::string text) {
    Scripted s;
    s.throws = std::move(text);
    return s;
}
// Puts a new gate into both the answer and the caller's pointer, replacing whatever that pointer
// held. The caller completes it to let the answer go, and any kind of answer can be wrapped, a
// thrown one included.
inline Scripted held(Scripted answer, std::shared_ptr<platform::OneShot<bool>>& gate) {
    gate = std::make_shared<platform::OneShot<bool>>();
    answer.gate = gate;
    return answer;
}

struct Call {
    std::string name;
    Json args;
};

// Neither providerPresent nor token is checked by the operations: they only decide what
// available() and authToken() report, so a call made without a token is still logged and answered.
class ScriptedCheckoutService final : public CheckoutService {
public:
    bool providerPresent = true;
    std::optional<std::string> token = std::string("session-token");
    std::vector<Call> calls;
    int membershipRefreshes = 0;

    // Answers per operation, used in order; the last one is repeated.
    void script(const std::string& name, Scripted answer) {
        // The name must equal the one the operation passes to answer(), such as "createPayment";
        // under another name the entry is not used and the operation gives its default reply.
        answers_[name].push_back(std::move(answer));
    }
    // Returns copies in call order, so the result does not change when later calls are logged.
    std::vector<Call> callsOf(const std::string& name) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }

    bool available() const override { return providerPresent; }
    std::optional<std::string> authToken() const override { return token; }

    QCoro::Task<ServiceAnswer<api::Order>> createOrder(std::string productId,
                                                       std::int64_t quantity) override {
        Json args = Json::object();
        args["product_id"] = productId;
        args["amount"] = quantity;
        // The true flag turns the reply's data into an order. QCoro tasks start at once, so the
        // call is already logged when this returns, even if nobody awaits the task yet.
        return asOrder(answer("createOrder", std::move(args)), true);
    }
    QCoro::Task<ServiceAnswer<Json>> createSubscription(std::string planName) override {
        return answer("createSubscription", Json{{"plan_name", planName}});
    }
    QCoro::Task<ServiceAnswer<Json>> createPayment(std::string orderId, std::string method,
                                                   std::optional<std::string> cardToken,
                                                   std::optional<std::string> promo) override {
        Json args{{"id", orderId}, {"method", method}};
        // Optional arguments are left out of the log when absent, so a test can check for the key
        // itself.
        if (cardToken)
            args["token"] = *cardToken;
        // An empty promo counts as none and is not logged, whereas a card token is logged whenever
        // it is set, even if empty.
        if (promo && !promo->empty())
            args["promo_code"] = *promo;
        return answer("createPayment", std::move(args));
    }
    QCoro::Task<ServiceAnswer<Json>>
    confirmSubscription(std::string method, std::string paymentIntentId, std::string subscriptionId,
                        std::optional<std::string> cardToken) override {
        Json args{{"subscription_id", subscriptionId},
                  {"payment_intent_id", paymentIntentId},
                  {"method", method}};
        if (cardToken)
            args["token"] = *cardToken;
        return answer("confirmSubscription", std::move(args));
    }
    QCoro::Task<ServiceAnswer<Json>> subscriptionStatus(std::string paymentIntentId) override {
        return answer("subscriptionStatus", Json{{"id", paymentIntentId}});
    }
    QCoro::Task<ServiceAnswer<Json>> confirmPayment(std::int64_t paymentId) override {
        return answer("confirmPayment", Json{{"id", paymentId}});
    }
    QCoro::Task<ServiceAnswer<api::Order>> confirmOrder(std::string orderId) override {
        // With false, any scripted data is ignored and only the code and message reach the
        // checkout.
        return asOrder(answer("confirmOrder", Json{{"id", orderId}}), false);
    }
    QCoro::Task<ServiceAnswer<std::monostate>> deleteOrder(std::string orderId) override {
        return withoutData(answer("deleteOrder", Json{{"id", orderId}}));
    }
    QCoro::Task<ServiceAnswer<Json>> checkPromo(std::string code) override {
        return answer("checkPromo", Json{{"code", code}});
    }
    // Counted apart from the other operations: it adds nothing to calls and takes no scripted
    // answer.
    void refreshMembership() override { ++membershipRefreshes; }

private:
    // Takes the task by value so that it lives in this coroutine's frame while an answer is held.
    // An exception scripted for the call passes through the co_await to the checkout.
    static QCoro::Task<ServiceAnswer<api::Order>> asOrder(QCoro::Task<ServiceAnswer<Json>> task,
                                                          bool readData) {
        auto json = co_await std::move(task);
        ServiceAnswer<api::Order> typed;
        typed.code = json.code;
        typed.message = json.message;
        // A refused() answer has no data, so no order is parsed from it.
        if (readData && json.data)
            typed.data = api::Order::fromJson(*json.data);
        co_return typed;
    }
    static QCoro::Task<ServiceAnswer<std::monostate>>
    withoutData(QCoro::Task<ServiceAnswer<Json>> task) {
        auto json = co_await std::move(task);
        ServiceAnswer<std::monostate> typed;
        typed.code = json.code;
        typed.message = json.message;
        co_return typed;
    }
    QCoro::Task<ServiceAnswer<Json>> answer(std::string name, Json args) {
        // Logged before any wait, so a test can see that a held request was made before it
        // releases the answer.
        calls.push_back({name, std::move(args)});
        Scripted next;
        auto found = answers_.find(name);
        if (found != answers_.end() && !found->second.empty()) {
            // Copied out of the queue because the entry may be popped next, and because the
            // coroutine may then suspend while the script changes.
            next = found->second.front();
            // Keeps the last entry in place. With A and B scripted, the calls get A, B, B and so
            // on.
            if (found->second.size() > 1)
                found->second.pop_front();
        } else {
            // An operation without a script succeeds with code 0 and an empty object.
            next = ok(Json::object());
        }
        if (next.gate)
            co_await next.gate->wait();
        // Surfaces where the caller awaits the task, not where it made the call.
        if (next.throws)
            throw std::runtime_error(*next.throws);
        ServiceAnswer<Json> reply;
        reply.code = next.code;
        reply.message = next.message;
        reply.data = next.data;
        co_return reply;
    }

    std::map<std::string, std::deque<Scripted>> answers_;
};

// A card provider that hands out a token, or refuses with a message, and remembers only
// whether it was asked (never the card).
class ScriptedCardTokens final : public CardTokenClient {
public:
    // Set by position: the default outcome carries a token and 200, and a test replaces the whole
    // value to play a refusal.
    CardTokenOutcome outcome{std::string("tok_visa"), 200, std::nullopt, std::nullopt};
    int requests = 0;
    std::string lastKey;
    std::string lastUrl;

    QCoro::Task<CardTokenOutcome> requestToken(std::string tokenUrl, std::string publishableKey,
                                               CardDetails) override {
        ++requests;
        lastUrl = tokenUrl;
        lastKey = publishableKey;
        // Hands out a copy, so repeated requests get the same outcome until the test changes it.
        // There is no gate here, so the task is finished before the caller awaits it.
        co_return outcome;
    }
};

} // namespace corvalin::shop::scripted
