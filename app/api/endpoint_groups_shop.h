/*
 * Declares the endpoint groups for membership, public reads, bonuses, orders, products, servers,
 * wallet, subscriptions, payments and promo codes. Like the account groups they extend
 * EndpointGroup, inherit its constructors and keep no fields of their own. Catalog and wallet
 * reads mostly answer typed records, while subscription, payment and promo calls answer plain Json
 * whose keys the caller reads itself.
 */
#pragma once

#include "api/catalog_records.h"
#include "api/endpoint_groups_account.h"
#include "api/legal_records.h"
#include "api/wallet_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

class MembershipApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    // The encoded tunnel configuration.
    QCoro::Task<Response<std::string>> fetchConfig();
    // quick only sets the option of that name on the request; the path and the decoder stay the
    // same.
    QCoro::Task<Response<Membership>> getMembership(bool quick = false);
};

// These reads are sent with the auth flag off, so they can be used before anyone has signed in.
class PublicApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<std::vector<BonusOffer>>> listPublicBonuses();
    QCoro::Task<Response<LegalDocuments>> getLegalDocuments();
    // The service's rule object, kept as a map.
    QCoro::Task<Response<Json>> getRule();
};

class BonusApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<std::vector<BonusOffer>>> listBonuses(bool quick = false);
    // The name is the only thing sent to identify the bonus.
    QCoro::Task<Response<BonusOffer>> claim(const std::string& name);
};

class OrderApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<std::vector<Order>>> listOrders();
    // The result is the decoded order; confirmOrder and deleteOrder later address an order by its
    // string id.
    QCoro::Task<Response<Order>> createOrder(const std::string& productId, std::int64_t amount);
    QCoro::Task<Response<Order>> confirmOrder(const std::string& id);
    QCoro::Task<Response<NoData>> deleteOrder(const std::string& id);
};

class ProductApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<ProductList>> listProducts();
};

class ServerApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<std::vector<Server>>> listServers();
};

class WalletApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<Wallet>> getWallet();
    QCoro::Task<Response<WalletTransactions>> getTransactions();
    // Sent with PUT on the wallet path, with the body coming from request.toJson().
    QCoro::Task<Response<Json>> withdraw(const WithdrawalRequest& request);
};

class SubscriptionApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<Json>> create(const std::string& planName);
    QCoro::Task<Response<Json>> status(const std::string& id);
    // All three leading parameters are strings, so swapping two of them still compiles; keep the
    // order method, payment intent, subscription at call sites. The token may be none, but has no
    // default and must be passed explicitly.
    QCoro::Task<Response<Json>> confirm(const std::string& method,
                                        const std::string& paymentIntentId,
                                        const std::string& subscriptionId,
                                        const std::optional<std::string>& token);
};

class PaymentApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<Json>> create(const std::string& orderId, const std::string& method,
                                       const std::optional<std::string>& token,
                                       const std::optional<std::string>& promoCode);
    // Takes a number, unlike the string order id given to create, so the two ids cannot stand in
    // for each other.
    QCoro::Task<Response<Json>> confirm(std::int64_t id);
};

class PromoApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<Json>> check(const std::string& code);
};

} // namespace corvalin::api
