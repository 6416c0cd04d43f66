/*
 * Maps the shop-side methods to REST operations: a method picks verb, path, session flag and
 * decoder, then hands them to perform or performWithoutData, which send through client_. None of
 * these functions is a coroutine. Each builds its operation before returning, so reference
 * arguments are read during the call and need not outlive it, and an error while building is
 * thrown from the call instead of failing the task. Several paths serve more than one method, with
 * the verb telling them apart.
 */
#include "api/endpoint_groups_shop.h"

#include "api/endpoint_decoders.h"

namespace corvalin::api {

// Shares "/member" with getMembership: POST answers the configuration as text, GET answers the
// membership record. Changing the verb here would feed the wrong answer to the decoder.
QCoro::Task<Response<std::string>> MembershipApi::fetchConfig() {
    return perform<std::string>(client_, postRead("/member", true), configTextDecoder());
}

QCoro::Task<Response<Membership>> MembershipApi::getMembership(bool quick) {
    Operation op = operation("GET", "/member", true);
    // Has to be set before op is moved into perform; operation() takes no quick argument and
    // leaves the option at its default.
    op.options.quick = quick;
    return perform<Membership>(client_, std::move(op), recordDecoder<Membership>());
}

// The auth flag is false, so this list does not require a session, unlike listBonuses on "/bonus".
QCoro::Task<Response<std::vector<BonusOffer>>> PublicApi::listPublicBonuses() {
    return perform<std::vector<BonusOffer>>(client_, postRead("/public/bonus", false),
                                            listDecoder<BonusOffer>(""));
}

QCoro::Task<Response<LegalDocuments>> PublicApi::getLegalDocuments() {
    return perform<LegalDocuments>(client_, operation("GET", "/public/legal", false),
                                   [](const Json& data) { return decodeLegalAnswer(data); });
}

QCoro::Task<Response<Json>> PublicApi::getRule() {
    return perform<Json>(client_, operation("GET", "/public/rule", false),
                         [](const Json& data) { return decodeRuleAnswer(data); });
}

QCoro::Task<Response<std::vector<BonusOffer>>> BonusApi::listBonuses(bool quick) {
    Operation op = operation("GET", "/bonus", true);
    op.options.quick = quick;
    return perform<std::vector<BonusOffer>>(client_, std::move(op), listDecoder<BonusOffer>(""));
}

QCoro::Task<Response<BonusOffer>> BonusApi::claim(const std::string& name) {
    // A claim changes state, so it is built with operation() and not postRead(): the repeatable
    // option stays unset, and the request is not marked as one that may be sent again after a lost
    // answer.
    return perform<BonusOffer>(client_,
                               operation("POST", "/bonus", true, BonusClaimRequest{name}.toJson()),
                               recordDecoder<BonusOffer>());
}

QCoro::Task<Response<std::vector<Order>>> OrderApi::listOrders() {
    return perform<std::vector<Order>>(client_, operation("GET", "/order", true),
                                       listDecoder<Order>("orders"));
}

QCoro::Task<Response<Order>> OrderApi::createOrder(const std::string& productId,
                                                   std::int64_t amount) {
    // Also left without the repeatable mark, because repeating a creation whose answer was lost
    // could place a second order. Both arguments go into the body as given.
    return perform<Order>(
        client_, operation("POST", "/order", true, OrderRequest{productId, amount}.toJson()),
        recordDecoder<Order>());
}

QCoro::Task<Response<Order>> OrderApi::confirmOrder(const std::string& id) {
    // The id passes through pathWith, so one such as "a/b" stays a single path segment instead of
    // reaching a deeper resource.
    return perform<Order>(client_, operation("PUT", pathWith("/confirm/order/", id), true),
                          recordDecoder<Order>());
}

QCoro::Task<Response<NoData>> OrderApi::deleteOrder(const std::string& id) {
    // No record is decoded here, so the code of the reply is the only sign that the order was
    // deleted.
    return performWithoutData(client_, operation("DELETE", pathWith("/order/", id), true));
}

QCoro::Task<Response<ProductList>> ProductApi::listProducts() {
    // Sends an empty JSON object as the body, whereas the other postRead calls here pass none and
    // send no body at all.
    return perform<ProductList>(client_, postRead("/public/product", false, Json::object()),
                                [](const Json& data) { return ProductList::fromJson(data); });
}

QCoro::Task<Response<std::vector<Server>>> ServerApi::listServers() {
    return perform<std::vector<Server>>(client_, operation("GET", "/public/server", false),
                                        listDecoder<Server>("servers"));
}

QCoro::Task<Response<Wallet>> WalletApi::getWallet() {
    return perform<Wallet>(client_, operation("GET", "/wallet", true), recordDecoder<Wallet>());
}

QCoro::Task<Response<WalletTransactions>> WalletApi::getTransactions() {
    // One of three uses of "/wallet": GET reads the wallet, POST reads the transactions and PUT
    // withdraws. Only this POST is marked repeatable.
    return perform<WalletTransactions>(client_, postRead("/wallet", true),
                                       recordDecoder<WalletTransactions>());
}

QCoro::Task<Response<Json>> WalletApi::withdraw(const WithdrawalRequest& request) {
    return perform<Json>(client_, operation("PUT", "/wallet", true, request.toJson()),
                         objectDecoder());
}

QCoro::Task<Response<Json>> SubscriptionApi::create(const std::string& planName) {
    // The nested braces make an object and not an array: a plan named "basic" travels as
    // {"plan_name": "basic"}.
    return perform<Json>(client_,
                         operation("POST", "/subscribe", true, Json{{"plan_name", planName}}),
                         objectDecoder());
}

QCoro::Task<Response<Json>> SubscriptionApi::status(const std::string& id) {
    return perform<Json>(client_, operation("GET", pathWith("/subscribe/status/", id), true),
                         objectDecoder());
}

QCoro::Task<Response<Json>> SubscriptionApi::confirm(const std::string& method,
                                                     const std::string& paymentIntentId,
                                                     const std::string& subscriptionId,
                                                     const std::optional<std::string>& token) {
    Json body = Json::object();
    body["subscription_id"] = subscriptionId;
    body["payment_intent_id"] = paymentIntentId;
    body["method"] = method;
    // Without a token the key is left out rather than sent as null. A token that is present but
    // empty is still sent.
    if (token)
        body["token"] = *token;
    return perform<Json>(client_, operation("POST", "/subscribe/confirm", true, std::move(body)),
                         objectDecoder());
}

QCoro::Task<Response<Json>> PaymentApi::create(const std::string& orderId,
                                               const std::string& method,
                                               const std::optional<std::string>& token,
                                               const std::optional<std::string>& promoCode) {
    Json body = Json::object();
    body["id"] = orderId;
    body["method"] = method;
    if (token)
        body["token"] = *token;
    // Stricter than the token check above: an empty promo code counts as none, so a blank input
    // field adds no "promo_code" key.
    if (promoCode && !promoCode->empty())
        body["promo_code"] = *promoCode;
    return perform<Json>(client_, operation("POST", "/payment", true, std::move(body)),
                         objectDecoder());
}

QCoro::Task<Response<Json>> PaymentApi::confirm(std::int64_t id) {
    // The numeric id becomes text for the path: payment 42 is confirmed at "/confirm/payment/42".
    return perform<Json>(client_,
                         operation("PUT", pathWith("/confirm/payment/", std::to_string(id)), true),
                         objectDecoder());
}

QCoro::Task<Response<Json>> PromoApi::check(const std::string& code) {
    return perform<Json>(client_, operation("POST", "/promo", true, Json{{"code", code}}),
                         objectDecoder());
}

} // namespace corvalin::api
