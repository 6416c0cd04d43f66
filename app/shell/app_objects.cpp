#include "shell/app_objects.h"

#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/pooled_http_client.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

namespace corvalin::shell {
namespace {

// The offline protector's key: fixed, since nothing it protects leaves its folder.
class FixedKeySource final : public platform::SecretKeySource {
public:
    std::optional<platform::SecretKey> obtainKey() override { return platform::SecretKey{}; }
};

} // namespace

AppProviders::Factory cacheStoreFactory(CacheStoreParts parts) {
    return [parts](AppProviders&) {
        auto store = std::make_unique<backend::CacheStore>(
            parts.preferences, parts.secrets, parts.apiClient, parts.timers, parts.environment);
        return ProvidedObject{std::move(store), {}};
    };
}

OfflineAppObjects::OfflineAppObjects(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    preferences_ = std::make_unique<platform::PreferencesStore>(folder_ / "preferences.json");
    secrets_ = std::make_unique<platform::SecretProtector>(std::make_shared<FixedKeySource>());
    // No transport: nothing here sends a request.
    pool_ = std::make_unique<backend::HttpClientPool>(platform::HttpTransportFactory{});
    apiClient_ =
        std::make_unique<backend::ApiClient>(std::make_shared<backend::FixedEndpointSource>(),
                                             *pool_, platform::systemTimers(), std::nullopt);
}

OfflineAppObjects::~OfflineAppObjects() = default;

CacheStoreParts OfflineAppObjects::parts(backend::CacheStoreEnvironment environment) {
    return CacheStoreParts{*preferences_, *secrets_, *apiClient_, platform::systemTimers(),
                           std::move(environment)};
}

} // namespace corvalin::shell
