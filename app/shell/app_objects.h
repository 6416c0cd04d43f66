#pragma once

#include "backend/cache_store.h"
#include "shell/app_providers.h"

#include <filesystem>
#include <memory>

namespace corvalin::platform {
class PreferencesStore;
class SecretProtector;
class Timers;
} // namespace corvalin::platform
namespace corvalin::backend {
class ApiClient;
class HttpClientPool;
} // namespace corvalin::backend

namespace corvalin::shell {

// What the root's CacheStore is made over; each outlives the root.
struct CacheStoreParts {
    platform::PreferencesStore& preferences;
    platform::SecretProtector& secrets;
    backend::ApiClient& apiClient;
    platform::Timers& timers;
    backend::CacheStoreEnvironment environment;
};

// The provider factory of the CacheStore (its construction starts loading every cached value).
AppProviders::Factory cacheStoreFactory(CacheStoreParts parts);

// A complete set of the store's parts that touches nothing of the user's: preferences in a
// folder of its own, a fixed secret key, a request routine without endpoint or network. For
// the snapshot tool and tests, which show screens without the service.
class OfflineAppObjects {
public:
    explicit OfflineAppObjects(std::filesystem::path folder);
    ~OfflineAppObjects();

    CacheStoreParts parts(backend::CacheStoreEnvironment environment = {});
    platform::PreferencesStore& preferences() { return *preferences_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<platform::PreferencesStore> preferences_;
    std::unique_ptr<platform::SecretProtector> secrets_;
    std::unique_ptr<backend::HttpClientPool> pool_;
    std::unique_ptr<backend::ApiClient> apiClient_;
};

} // namespace corvalin::shell
