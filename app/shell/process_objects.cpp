#include "shell/process_objects.h"

#include "api/api_service.h"
#include "api/device_descriptor.h"
#include "backend/api_client.h"
#include "backend/network_manager.h"
#include "backend/pooled_http_client.h"
#include "connection/config/rule_set_helper.h"
#include "connection/kwt_bridge.h"
#include "platform/engine_bindings.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "platform/settings.h"
#include "platform/timers.h"

namespace corvalin::shell {
namespace {

QCoro::Task<platform::PreferencesStore*> openedPreferences(platform::PreferencesStore* store) {
    co_return store;
}

} // namespace

ProcessObjectMakers ProcessObjectMakers::forProcess() {
    ProcessObjectMakers makers;
    // One store and one protector per user's files, whoever opens them first.
    makers.preferences = []() -> platform::PreferencesStore& {
        return platform::PreferencesStore::shared();
    };
    makers.secrets = []() -> platform::SecretProtector& {
        return platform::SecretProtector::shared();
    };
    makers.timers = []() -> platform::Timers& { return platform::systemTimers(); };
    makers.apiClient = [](ProcessObjects& objects) {
        auto endpoints = std::make_shared<backend::NetworkManager>(
            backend::DiscoverySettings::fromAppSettings(platform::appSettings()),
            backend::NetworkManager::Environment{
                &backend::sharedHttpClientPool(), &objects.timers(),
                [&objects]() -> platform::PreferencesStore& { return objects.preferences(); }});
        return std::make_unique<backend::ApiClient>(
            std::move(endpoints), backend::sharedHttpClientPool(), objects.timers(),
            platform::appSettings().roomId);
    };
    // Made once the entry has bound the engine; the rule-set files read the host's folder
    // through this bridge from then on.
    makers.kwtBridge = [] {
        auto bridge = std::make_unique<connection::KwtBridge>(platform::appMessenger());
        connection::installRuleSetEnvironment(
            connection::RuleSetEnvironment::processDefault(bridge.get()));
        return bridge;
    };
    return makers;
}

ProcessObjects::ProcessObjects(ProcessObjectMakers makers) : makers_(std::move(makers)) {}

ProcessObjects::~ProcessObjects() = default;

platform::PreferencesStore& ProcessObjects::preferences() {
    return makers_.preferences();
}

platform::SecretProtector& ProcessObjects::secrets() {
    return makers_.secrets();
}

platform::Timers& ProcessObjects::timers() {
    return makers_.timers();
}

backend::ApiClient& ProcessObjects::apiClient() {
    if (!apiClient_)
        apiClient_ = makers_.apiClient(*this);
    return *apiClient_;
}

api::ApiService& ProcessObjects::apiService() {
    if (!apiService_) {
        backend::SessionDependencies dependencies;
        dependencies.client = &apiClient();
        dependencies.timers = &timers();
        dependencies.secrets = &secrets();
        // The set's store, opened when the service's storage start first asks for it.
        dependencies.openPreferences = [this] { return openedPreferences(&preferences()); };
        apiService_ = std::make_unique<api::ApiService>(std::move(dependencies));
    }
    return *apiService_;
}

connection::KwtBridge& ProcessObjects::kwtBridge() {
    if (!kwtBridge_)
        kwtBridge_ = makers_.kwtBridge();
    return *kwtBridge_;
}

CacheStoreParts ProcessObjects::cacheStoreParts() {
    backend::CacheStoreEnvironment environment;
    // This computer's descriptor, which the sign-in calls send.
    environment.deviceInfo = [] { return api::deviceDescriptor(); };
    return CacheStoreParts{preferences(), secrets(), apiClient(), timers(), std::move(environment)};
}

} // namespace corvalin::shell
