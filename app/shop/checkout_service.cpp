/*
 * Carries the checkout's requests to the API groups of a provider that it watches but does not
 * own. Most requests first await preparedClient, which makes sure there is an endpoint and sets
 * the token and room id, and then await one call of the matching API group. A missing provider
 * surfaces as an exception from the awaited task, not as a ServiceAnswer, so callers have to
 * handle both forms of failure.
 */
#include "shop/checkout_service.h"

#include "api/api_provider.h"
#include "api/endpoint_groups_shop.h"
#include "platform/coroutines.h"

#include <stdexcept>

namespace corvalin::shop {

ProviderCheckoutService::ProviderCheckoutService(api::ApiProvider* provider)
    : provider_(provider) {}

bool ProviderCheckoutService::available() const {
    return !provider_.isNull();
}

std::optional<std::string> ProviderCheckoutService::authToken() const {
    return provider_ ? provider_->authToken() : std::nullopt;
}

// Runs anew for each request that uses it, so a token that changed since the last request is
// picked up. The returned pointer is not owned by the caller.
QCoro::Task<backend::ApiClient*> ProviderCheckoutService::preparedClient() {
    // The words "unable to connect" are among those isNetworkErrorText and friendlyNetworkError
    // search for; rewording the exception would change which text exceptionErrorText picks for it.
    if (!provider_)
        throw std::runtime_error("Unable to connect to the service");
    backend::ApiClient* client = &provider_->apiClient();
    if (!client->hasEndpoint()) {
        QPointer<api::ApiProvider> provider = provider_;
        co_await client->ensureEndpoint();
        // The provider can be destroyed while the endpoint is awaited, which clears the QPointer.
        // The client was taken from that provider, so it must not be touched before this test.
        if (!provider)
            throw std::runtime_error("Unable to connect to the service");
    }
    client->setToken(provider_->authToken());
    client->installRoomId();
    co_return client;
}

QCoro::Task<ServiceAnswer<api::Order>> ProviderCheckoutService::createOrder(std::string productId,
                                                                            std::int64_t quantity) {
    backend::ApiClient* client = co_await preparedClient();
    // The temporary OrderApi lives until the end of the full expression, so it outlasts the wait.
    // The arguments were taken by value and stay in this coroutine's frame for the same time.
    co_return co_await api::OrderApi(*client).createOrder(productId, quantity);
}

QCoro::Task<ServiceAnswer<Json>> ProviderCheckoutService::createSubscription(std::string plan) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::SubscriptionApi(*client).create(plan);
}

QCoro::Task<ServiceAnswer<Json>>
ProviderCheckoutService::createPayment(std::string orderId, std::string method,
                                       std::optional<std::string> token,
                                       std::optional<std::string> promo) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::PaymentApi(*client).create(orderId, method, token, promo);
}

QCoro::Task<ServiceAnswer<Json>>
ProviderCheckoutService::confirmSubscription(std::string method, std::string paymentIntentId,
                                             std::string subscriptionId,
                                             std::optional<std::string> token) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::SubscriptionApi(*client).confirm(method, paymentIntentId,
                                                             subscriptionId, token);
}

QCoro::Task<ServiceAnswer<Json>>
ProviderCheckoutService::subscriptionStatus(std::string paymentIntentId) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::SubscriptionApi(*client).status(paymentIntentId);
}

QCoro::Task<ServiceAnswer<Json>> ProviderCheckoutService::confirmPayment(std::int64_t paymentId) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::PaymentApi(*client).confirm(paymentId);
}

QCoro::Task<ServiceAnswer<api::Order>> ProviderCheckoutService::confirmOrder(std::string orderId) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::OrderApi(*client).confirmOrder(orderId);
}

QCoro::Task<ServiceAnswer<std::monostate>>
ProviderCheckoutService::deleteOrder(std::string orderId) {
    backend::ApiClient* client = co_await preparedClient();
    co_return co_await api::OrderApi(*client).deleteOrder(orderId);
}

// Uses the provider's client directly, without the endpoint, token and room id steps of
// preparedClient, and so needs its own test for a missing provider.
QCoro::Task<ServiceAnswer<Json>> ProviderCheckoutService::checkPromo(std::string code) {
    if (!provider_)
        throw std::runtime_error("Unable to connect to the service");
    co_return co_await api::PromoApi(provider_->apiClient()).check(code);
}

// Starts the refresh without waiting for it, so the caller learns neither its end nor its result.
// Without a provider it does nothing, where the requests above throw.
void ProviderCheckoutService::refreshMembership() {
    if (provider_)
        platform::launch(provider_, provider_->refreshMembership());
}

} // namespace corvalin::shop
