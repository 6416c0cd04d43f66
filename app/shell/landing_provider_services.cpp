#include "shell/landing_provider_services.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "shell/app_providers.h"

#include <QPointer>

namespace corvalin::shell {
namespace {

bool nonEmptyList(const Json& value) {
    return value.is_array() && !value.empty();
}

class ProviderLandingServices final : public LandingServices {
public:
    ProviderLandingServices(api::ApiProvider* provider, backend::CacheStore* store)
        : provider_(provider), store_(store) {}

    // The tunnel controller reaches the landing through the provider's link to it.
    bool tunnelStatusReadable() override {
        return provider_ && provider_->core().tunnelStatus().has_value();
    }
    bool hasApiProvider() override { return !provider_.isNull(); }
    bool isSessionReady() override { return provider_ && provider_->isSessionReady(); }
    bool hasCacheStore() override { return !store_.isNull(); }
    QCoro::Task<> cacheStoreReady() override {
        if (store_)
            return store_->ready();
        return nothing();
    }
    bool hasCachedMembership() override { return store_ && store_->hasCachedMembership(); }

    QCoro::Task<> refreshSession() override {
        if (provider_)
            return provider_->refreshSession();
        return nothing();
    }
    bool endpointMissing() override { return !provider_ || provider_->endpointMissing(); }
    QCoro::Task<> verifyAuthentication() override {
        if (provider_)
            return discard(provider_->verifyAuthentication(true));
        return nothing();
    }
    bool isAuthenticated() override { return provider_ && provider_->isAuthenticated(); }
    QCoro::Task<> bootstrapGuestAccount() override {
        if (provider_)
            return discard(provider_->bootstrapGuestAccount());
        return nothing();
    }
    QCoro::Task<> refreshCatalog() override {
        if (provider_)
            return provider_->refreshCatalog();
        return nothing();
    }
    bool catalogComplete() override {
        return provider_ && nonEmptyList(provider_->products()) &&
               nonEmptyList(provider_->bonuses());
    }

private:
    static QCoro::Task<> nothing() { co_return; }
    static QCoro::Task<> discard(QCoro::Task<bool> task) { co_await std::move(task); }

    QPointer<api::ApiProvider> provider_;
    QPointer<backend::CacheStore> store_;
};

} // namespace

std::shared_ptr<LandingServices> providerLandingServices(const QObject* place) {
    return std::make_shared<ProviderLandingServices>(findApiProvider(place), findCacheStore(place));
}

} // namespace corvalin::shell
