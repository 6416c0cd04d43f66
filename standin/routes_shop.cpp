// Membership, tunnel configuration, bonuses, orders, payments, subscriptions, promo codes and
// the wallet.
#include "route_context.h"

#include "crypto_util.h"
#include "json_access.h"
#include "tunnel_config.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace standin {
namespace {

constexpr std::int64_t kUsagePerConfig = 64LL * 1024 * 1024;
constexpr std::int64_t kCommissionPercent = 10;
const std::string kPublishableKey = "pk_test_standin_0000000000";

struct BonusKind {
    const char* name;
    double days;
};
constexpr std::array<BonusKind, 3> kBonuses{
    {{"welcome_bonus", 3}, {"refer_bonus", 7}, {"daily_checkin", 1}}};

struct PromoCode {
    const char* code;
    int discount;
};
constexpr std::array<PromoCode, 3> kPromoCodes{
    {{"WELCOME10", 10}, {"HALFOFF", 50}, {"FREEMONTH", 100}}};

Json& listMember(Json& user, const char* key) {
    Json& list = user[key];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The wallet as stored, or the empty one the account's first payment or commission makes.
Json walletOrEmpty(const Json& user) {
    const auto stored = user.find("wallet");
    if (stored != user.end() && stored->is_object())
        return *stored;
    Json wallet = Json::object();
    wallet["id"] = "wal_" + std::to_string(intMember(user, "id"));
    wallet["balance"] = 0;
    wallet["held"] = 0;
    wallet["currency"] = "AUD";
    return wallet;
}

std::optional<int> promoDiscount(const std::string& code) {
    for (const auto& promo : kPromoCodes) {
        if (code == promo.code)
            return promo.discount;
    }
    return std::nullopt;
}

Reply getMembership(const ReadContext& context) {
    return success(membershipJson(*context.user));
}

Reply fetchConfig(RouteContext& context) {
    Json membership = membershipJson(*context.user);
    if (membership["status"] == "expired" || membership["status"] == "inactive") {
        throw ServiceFailure(403, "Membership expired");
    }
    Json& stored = membershipOf(*context.user);
    stored["month_bytes"] = intMember(stored, "month_bytes") + kUsagePerConfig;
    context.changed = true;
    const std::string base =
        context.settings.baseUrl.substr(0, context.settings.baseUrl.rfind("/v1")) + "/rules";
    const bool global = context.call.header("x-route-mode") == "global";
    // A new revision (a control switch) rotates the node credentials of the account.
    const std::int64_t seed =
        intMember(*context.user, "id") + intMember(stored, "config_revision") * 1'000'003;
    const Json config = tunnelConfiguration(seed, base, global, context.settings.nodePorts);
    return success(Json{{"config", base64(config.dump())}});
}

Json bonusOffer(const Json& user, const BonusKind& kind) {
    Json offer = Json::object();
    offer["name"] = kind.name;
    offer["days"] = kind.days;
    const Json& claimed = listOrEmpty(user, "claimed_bonuses");
    const bool taken = std::find(claimed.begin(), claimed.end(), kind.name) != claimed.end();
    offer["claimed"] = taken;
    const bool needsReferrer =
        std::string(kind.name) == "refer_bonus" && intMember(user, "referrer_id") == 0;
    offer["available"] = !taken && !needsReferrer;
    if (taken)
        offer["reason"] = "Already claimed";
    if (!taken && needsReferrer)
        offer["reason"] = "Only for referred accounts";
    return offer;
}

Reply listBonuses(const ReadContext& context) {
    Json offers = Json::array();
    for (const auto& kind : kBonuses)
        offers.push_back(bonusOffer(*context.user, kind));
    return success(offers);
}

Reply claimBonus(RouteContext& context) {
    const std::string name = context.read().requiredText("name");
    for (const auto& kind : kBonuses) {
        if (name != kind.name)
            continue;
        Json offer = bonusOffer(*context.user, kind);
        if (!boolMember(offer, "available"))
            throw ServiceFailure(409, textMember(offer, "reason"));
        listMember(*context.user, "claimed_bonuses").push_back(name);
        extendMembership(*context.user, kind.days, false);
        context.changed = true;
        return success(bonusOffer(*context.user, kind), "Bonus claimed");
    }
    throw ServiceFailure(404, "Unknown bonus");
}

Json* findById(Json& list, const char* key, const std::string& id) {
    for (Json& entry : list) {
        if (textMember(entry, key) == id ||
            (entry[key].is_number_integer() && std::to_string(intMember(entry, key)) == id)) {
            return &entry;
        }
    }
    return nullptr;
}

Json orderJson(const Json& order) {
    Json json = Json::object();
    for (const char* key : {"id", "product_id", "amount", "status", "payment_methods", "pk",
                            "created_at", "updated_at"}) {
        json[key] = order.contains(key) ? order.at(key) : Json(nullptr);
    }
    return json;
}

Reply listOrders(const ReadContext& context) {
    Json orders = Json::array();
    for (const Json& order : listOrEmpty(*context.user, "orders"))
        orders.push_back(orderJson(order));
    return success(Json{{"orders", std::move(orders)}});
}

Reply createOrder(RouteContext& context) {
    const BodyReader body = context.read();
    const Json& raw = body.raw();
    const auto productIt = raw.find("product_id");
    if (productIt == raw.end() || !(productIt->is_string() || productIt->is_number_integer())) {
        throw ServiceFailure(400, "\"product_id\" is required");
    }
    const std::string productId = productIt->is_string()
                                      ? productIt->get<std::string>()
                                      : std::to_string(productIt->get<std::int64_t>());
    const std::int64_t amount = body.integer("amount").value_or(1);
    if (amount < 1 || amount > 12)
        throw ServiceFailure(400, "The amount must be 1 to 12");
    if (!productById(productId))
        throw ServiceFailure(404, "Unknown product");
    Json order = Json::object();
    order["id"] = "ord_" + std::to_string(context.state.nextId("order"));
    order["product_id"] = productId;
    order["amount"] = amount;
    order["status"] = "pending";
    order["payment_methods"] = Json::array({"card", "wallet", "alipay"});
    order["pk"] = base64(kPublishableKey);
    order["created_at"] = serviceTimeNow();
    order["updated_at"] = serviceTimeNow();
    order["paid"] = false;
    listMember(*context.user, "orders").push_back(order);
    context.changed = true;
    return success(orderJson(order), "Order created");
}

std::int64_t orderPrice(const Json& order) {
    const auto product = productById(textMember(order, "product_id"));
    return product ? intMember(*product, "price") * intMember(order, "amount", 1) : 0;
}

// A referrer earns a share of every payment of the accounts it brought in.
void payCommission(RouteContext& context, std::int64_t amount) {
    Json* referrer = context.state.userById(intMember(*context.user, "referrer_id"));
    if (!referrer || amount <= 0)
        return;
    const std::int64_t share = amount * kCommissionPercent / 100;
    Json commission = Json::object();
    commission["id"] = context.state.nextId("commission");
    commission["aff_id"] = intMember(*referrer, "id");
    commission["src_id"] = intMember(*context.user, "id");
    commission["amount"] = share;
    commission["distance"] = 1;
    commission["created_at"] = serviceTimeNow();
    listMember(*referrer, "commissions").push_back(commission);
    Json& wallet = walletOf(*referrer);
    wallet["balance"] = intMember(wallet, "balance") + share;
    wallet["held"] = intMember(wallet, "held") + share;
    Json transaction = Json::object();
    transaction["id"] = context.state.nextId("transaction");
    transaction["type"] = "credit";
    transaction["reason"] = "commission";
    transaction["amount"] = share;
    transaction["status"] = "clearing";
    transaction["created_at"] = serviceTimeNow();
    listMember(*referrer, "transactions").push_back(std::move(transaction));
}

void settlePayment(RouteContext& context, Json& payment) {
    payment["status"] = "succeeded";
    if (Json* order =
            findById(listMember(*context.user, "orders"), "id", textMember(payment, "order_id"))) {
        (*order)["paid"] = true;
    }
    payCommission(context, intMember(payment, "amount"));
}

Reply confirmOrder(RouteContext& context) {
    Json* order = findById(listMember(*context.user, "orders"), "id", context.params.at(0));
    if (!order)
        throw ServiceFailure(404, "Order not found");
    if (textMember(*order, "status") == "pending" && boolMember(*order, "paid")) {
        const auto product = productById(textMember(*order, "product_id"));
        extendMembership(
            *context.user,
            static_cast<double>(intMember(*product, "period") * intMember(*order, "amount", 1)),
            true);
        (*order)["status"] = "completed";
        (*order)["updated_at"] = serviceTimeNow();
        context.changed = true;
    }
    return success(orderJson(*order));
}

Reply deleteOrder(RouteContext& context) {
    Json& orders = listMember(*context.user, "orders");
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        if (textMember(*it, "id") != context.params.at(0))
            continue;
        if (textMember(*it, "status") != "pending" || boolMember(*it, "paid")) {
            throw ServiceFailure(409, "Only unpaid orders can be deleted");
        }
        orders.erase(it);
        context.changed = true;
        return success(nullptr, "Order deleted");
    }
    throw ServiceFailure(404, "Order not found");
}

Reply createPayment(RouteContext& context) {
    const BodyReader body = context.read();
    const std::string orderId = body.requiredText("id");
    const std::string method = body.requiredText("method");
    const auto token = body.text("token");
    const auto promo = body.text("promo_code");
    Json* order = findById(listMember(*context.user, "orders"), "id", orderId);
    if (!order)
        throw ServiceFailure(404, "Order not found");
    if (textMember(*order, "status") != "pending" || boolMember(*order, "paid")) {
        throw ServiceFailure(409, "The order is already paid");
    }
    // A payment under way (or done) is the order's one payment: a second would charge again
    // and pay the referrer's commission again.
    for (const Json& earlier : listMember(*context.user, "payments")) {
        if (textMember(earlier, "order_id") == orderId) {
            throw ServiceFailure(409, "The order is already being paid");
        }
    }
    const Json& methods = (*order)["payment_methods"];
    if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
        throw ServiceFailure(400, "Payment method not supported for this order");
    }
    int discount = 0;
    if (promo && !promo->empty()) {
        const auto known = promoDiscount(*promo);
        if (!known)
            throw ServiceFailure(404, "Invalid promo code");
        discount = *known;
    }
    const std::int64_t amount = orderPrice(*order) * (100 - discount) / 100;
    Json payment = Json::object();
    payment["id"] = context.state.nextId("payment");
    payment["order_id"] = orderId;
    payment["method"] = method;
    payment["amount"] = amount;
    payment["redirect_url"] = "";
    if (discount == 100) {
        payment["status"] = "processing";
    } else if (method == "card") {
        if (!token || token->empty())
            throw ServiceFailure(400, "A card token is required");
        payment["status"] = "processing";
    } else if (method == "wallet") {
        Json& wallet = walletOf(*context.user);
        const std::int64_t available = intMember(wallet, "balance") - intMember(wallet, "held");
        if (available < amount)
            throw ServiceFailure(402, "insufficient balance in the wallet");
        wallet["balance"] = intMember(wallet, "balance") - amount;
        payment["status"] = "processing";
    } else {
        payment["status"] = "pending";
        payment["redirect_url"] =
            "https://pay.standin.test/" + method + "/" + std::to_string(intMember(payment, "id"));
    }
    Json& stored = listMember(*context.user, "payments").emplace_back(payment);
    if (discount == 100 || method == "wallet")
        settlePayment(context, stored);
    context.changed = true;
    Json result = Json::object();
    result["id"] = intMember(stored, "id");
    result["status"] = discount == 100 ? "completed" : textMember(stored, "status");
    result["redirect_url"] = textMember(stored, "redirect_url");
    result["promo_discount"] = discount;
    return success(result, "Payment created");
}

// Each confirmation moves a payment one step on: pending, processing, succeeded.
Reply confirmPayment(RouteContext& context) {
    Json* payment = findById(listMember(*context.user, "payments"), "id", context.params.at(0));
    if (!payment)
        throw ServiceFailure(404, "Payment not found");
    const std::string status = textMember(*payment, "status");
    if (status == "pending") {
        (*payment)["status"] = "processing";
    } else if (status == "processing") {
        settlePayment(context, *payment);
    }
    context.changed = true;
    return success(Json{{"status", textMember(*payment, "status")}});
}

Reply createSubscription(RouteContext& context) {
    const std::string plan = context.read().requiredText("plan_name");
    std::optional<Json> product;
    for (const Json& candidate : productCatalog()) {
        if (textMember(candidate, "name") == plan)
            product = candidate;
    }
    if (!product || intMember(*product, "period") < 30)
        throw ServiceFailure(404, "Unknown subscription plan");
    Json subscription = Json::object();
    subscription["subscription_id"] = "sub_" + std::to_string(context.state.nextId("subscription"));
    subscription["payment_intent_id"] = "pi_" + randomHex(12);
    subscription["plan_name"] = plan;
    subscription["period"] = intMember(*product, "period");
    subscription["amount"] = intMember(*product, "price");
    subscription["status"] = "requires_payment_method";
    listMember(*context.user, "subscriptions").push_back(subscription);
    context.changed = true;
    Json result = Json::object();
    result["subscription_id"] = subscription["subscription_id"];
    result["payment_intent_id"] = subscription["payment_intent_id"];
    result["pk"] = base64(kPublishableKey);
    result["status"] = subscription["status"];
    return success(result, "Subscription created");
}

Reply confirmSubscription(RouteContext& context) {
    const BodyReader body = context.read();
    const std::string id = body.requiredText("subscription_id");
    const std::string intent = body.requiredText("payment_intent_id");
    const std::string method = body.requiredText("method");
    const auto token = body.text("token");
    Json* subscription =
        findById(listMember(*context.user, "subscriptions"), "subscription_id", id);
    if (!subscription || textMember(*subscription, "payment_intent_id") != intent) {
        throw ServiceFailure(404, "Subscription not found");
    }
    if (method != "card")
        throw ServiceFailure(400, "Subscriptions are paid by card");
    if (!token || token->empty())
        throw ServiceFailure(400, "A card token is required");
    if (textMember(*subscription, "status") == "requires_payment_method")
        (*subscription)["status"] = "processing";
    context.changed = true;
    Json result = Json::object();
    result["status"] = textMember(*subscription, "status");
    result["redirect_url"] = "";
    result["payment_intent_id"] = intent;
    return success(result);
}

Reply subscriptionStatus(RouteContext& context) {
    Json* subscription = findById(listMember(*context.user, "subscriptions"), "payment_intent_id",
                                  context.params.at(0));
    if (!subscription)
        throw ServiceFailure(404, "Subscription not found");
    if (textMember(*subscription, "status") == "processing") {
        (*subscription)["status"] = "succeeded";
        extendMembership(*context.user, static_cast<double>(intMember(*subscription, "period")),
                         true);
        payCommission(context, intMember(*subscription, "amount"));
        context.changed = true;
    }
    return success(Json{{"status", textMember(*subscription, "status")}});
}

Reply checkPromo(const ReadContext& context) {
    const std::string code = context.read().requiredText("code");
    const auto discount = promoDiscount(code);
    if (!discount)
        throw ServiceFailure(404, "Invalid promo code");
    return success(Json{{"code", code}, {"discount", *discount}});
}

Reply getWallet(const ReadContext& context) {
    const Json wallet = walletOrEmpty(*context.user);
    const std::int64_t balance = intMember(wallet, "balance");
    const std::int64_t held = intMember(wallet, "held");
    Json json = Json::object();
    json["id"] = textMember(wallet, "id");
    json["balance"] = balance;
    json["clearing_balance"] = held;
    json["available_balance"] = std::max<std::int64_t>(0, balance - held);
    json["next_available_at"] =
        held > 0 ? Json(serviceTime(std::chrono::system_clock::now() + std::chrono::hours(24 * 7)))
                 : Json(nullptr);
    json["currency"] = textMember(wallet, "currency", "AUD");
    json["status"] = "active";
    return success(json);
}

Reply getTransactions(const ReadContext& context) {
    const Json wallet = walletOrEmpty(*context.user);
    Json result = Json::object();
    result["transactions"] = listOrEmpty(*context.user, "transactions");
    result["wallet_id"] = textMember(wallet, "id");
    result["balance"] = intMember(wallet, "balance");
    result["currency"] = textMember(wallet, "currency", "AUD");
    return success(result);
}

Reply withdraw(RouteContext& context) {
    const BodyReader body = context.read();
    for (const char* key : {"name", "account", "address", "city", "post"})
        body.requiredText(key);
    const std::string currency = body.requiredText("target_currency");
    if (currency != "HKD" && currency != "AUD" && currency != "CNY")
        throw ServiceFailure(400, "Unsupported currency");
    Json& wallet = walletOf(*context.user);
    const std::int64_t available = intMember(wallet, "balance") - intMember(wallet, "held");
    constexpr std::int64_t kMinimum = 50000;
    constexpr std::int64_t kFee = 200;
    if (available < kMinimum)
        throw ServiceFailure(400, "insufficient balance: the minimum withdrawal is 50000");
    wallet["balance"] = intMember(wallet, "balance") - available;
    Json transaction = Json::object();
    transaction["id"] = context.state.nextId("transaction");
    transaction["type"] = "debit";
    transaction["reason"] = "withdrawal";
    transaction["amount"] = -available;
    transaction["fee"] = kFee;
    transaction["currency"] = currency;
    transaction["status"] = "pending";
    transaction["created_at"] = serviceTimeNow();
    listMember(*context.user, "transactions").push_back(transaction);
    context.changed = true;
    return success(Json{{"transaction_id", transaction["id"]}}, "Withdrawal requested");
}

} // namespace

Json& walletOf(Json& user) {
    Json& wallet = user["wallet"];
    if (!wallet.is_object())
        wallet = walletOrEmpty(user);
    return wallet;
}

Json publicBonusList() {
    Json offers = Json::array();
    for (const auto& kind : kBonuses)
        offers.push_back(Json{{"name", kind.name}, {"days", kind.days}});
    return offers;
}

void addShopRoutes(std::vector<Route>& routes) {
    // {method, pattern, access, handler, fixed, readOnly}
    routes.push_back({"GET", "/member", Access::session, getMembership, false, true});
    routes.push_back({"POST", "/member", Access::session, fetchConfig});
    routes.push_back({"GET", "/bonus", Access::session, listBonuses, false, true});
    routes.push_back({"POST", "/bonus", Access::session, claimBonus});
    routes.push_back({"GET", "/order", Access::session, listOrders, false, true});
    routes.push_back({"POST", "/order", Access::session, createOrder});
    routes.push_back({"PUT", "/confirm/order/{id}", Access::session, confirmOrder});
    routes.push_back({"DELETE", "/order/{id}", Access::session, deleteOrder});
    routes.push_back({"POST", "/payment", Access::session, createPayment});
    routes.push_back({"PUT", "/confirm/payment/{id}", Access::session, confirmPayment});
    routes.push_back({"POST", "/subscribe", Access::session, createSubscription});
    routes.push_back({"POST", "/subscribe/confirm", Access::session, confirmSubscription});
    routes.push_back({"GET", "/subscribe/status/{id}", Access::session, subscriptionStatus});
    routes.push_back({"POST", "/promo", Access::session, checkPromo, false, true});
    routes.push_back({"GET", "/wallet", Access::session, getWallet, false, true});
    routes.push_back({"POST", "/wallet", Access::session, getTransactions, false, true});
    routes.push_back({"PUT", "/wallet", Access::session, withdraw});
}

} // namespace standin
