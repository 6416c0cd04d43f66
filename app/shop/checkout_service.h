#pragma once

// What the checkout needs of the service: the order, payment, subscription and promo calls,
// the session's token, and the membership refresh after a subscription. The app's form goes
// through the ApiProvider and its REST client; tests script one.

#include "api/catalog_records.h"
#include "backend/api_response.h"
#include "platform/json.h"

#include <QPointer>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::backend {
class ApiClient;
}

namespace corvalin::shop {

template <typename T> using ServiceAnswer = backend::ApiResponse<T>;

class CheckoutService {
public:
    virtual ~CheckoutService() = default;

    // False when the app has no provider to reach the service through.
    virtual bool available() const = 0;
    virtual std::optional<std::string> authToken() const = 0;

    // Each of these prepares the client (endpoint, token, room header) before its request.
    virtual QCoro::Task<ServiceAnswer<api::Order>> createOrder(std::string productId,
                                                               std::int64_t quantity) = 0;
    virtual QCoro::Task<ServiceAnswer<Json>> createSubscription(std::string planName) = 0;
    virtual QCoro::Task<ServiceAnswer<Json>> createPayment(std::string orderId, std::string method,
                                                           std::optional<std::string> token,
                                                           std::optional<std::string> promo) = 0;
    virtual QCoro::Task<ServiceAnswer<Json>>
    confirmSubscription(std::string method, std::string paymentIntentId, std::string subscriptionId,
                        std::optional<std::string> token) = 0;
    virtual QCoro::Task<ServiceAnswer<Json>> subscriptionStatus(std::string paymentIntentId) = 0;
    virtual QCoro::Task<ServiceAnswer<Json>> confirmPayment(std::int64_t paymentId) = 0;
    virtual QCoro::Task<ServiceAnswer<api::Order>> confirmOrder(std::string orderId) = 0;
    virtual QCoro::Task<ServiceAnswer<std::monostate>> deleteOrder(std::string orderId) = 0;
    // Sent with whatever the client holds; no preparation.
    virtual QCoro::Task<ServiceAnswer<Json>> checkPromo(std::string code) = 0;

    // Starts one membership refresh; its failure is ignored.
    virtual void refreshMembership() = 0;
};

// The app's form over the ApiProvider and its REST client.
class ProviderCheckoutService final : public CheckoutService {
public:
    explicit ProviderCheckoutService(api::ApiProvider* provider);

    bool available() const override;
    std::optional<std::string> authToken() const override;
    QCoro::Task<ServiceAnswer<api::Order>> createOrder(std::string productId,
                                                       std::int64_t quantity) override;
    QCoro::Task<ServiceAnswer<Json>> createSubscription(std::string planName) override;
    QCoro::Task<ServiceAnswer<Json>> createPayment(std::string orderId, std::string method,
                                                   std::optional<std::string> token,
                                                   std::optional<std::string> promo) override;
    QCoro::Task<ServiceAnswer<Json>> confirmSubscription(std::string method,
                                                         std::string paymentIntentId,
                                                         std::string subscriptionId,
                                                         std::optional<std::string> token) override;
    QCoro::Task<ServiceAnswer<Json>> subscriptionStatus(std::string paymentIntentId) override;
    QCoro::Task<ServiceAnswer<Json>> confirmPayment(std::int64_t paymentId) override;
    QCoro::Task<ServiceAnswer<api::Order>> confirmOrder(std::string orderId) override;
    QCoro::Task<ServiceAnswer<std::monostate>> deleteOrder(std::string orderId) override;
    QCoro::Task<ServiceAnswer<Json>> checkPromo(std::string code) override;
    void refreshMembership() override;

private:
    // The client after the endpoint, token and room header are in place; throws when the
    // provider went or no endpoint can be found.
    QCoro::Task<backend::ApiClient*> preparedClient();

    QPointer<api::ApiProvider> provider_;
};

} // namespace corvalin::shop
