#include "backend/cache_store.h"

#include "backend/preference_keys.h"
#include "platform/preferences_store.h"

#include <QTimer>

namespace corvalin::backend {

namespace keys = prefs;

CacheStore::CacheStore(platform::PreferencesStore& preferences, platform::SecretProtector& secrets,
                       ApiClient& apiClient, platform::Timers& timers,
                       CacheStoreEnvironment environment, QObject* parent)
    : QObject(parent), readyShot_(std::make_shared<platform::OneShot<bool>>()),
      settings_(new AppSettingsCache(preferences, apiClient, timers, std::move(environment), this)),
      serviceData_(new ServiceDataCache(preferences, secrets, timers, this)),
      preferences_(preferences) {
    connect(settings_, &AppSettingsCache::changed, this, &CacheStore::changed);
    for (auto signal : {&ServiceDataCache::connectionChanged, &ServiceDataCache::membershipChanged,
                        &ServiceDataCache::shopChanged, &ServiceDataCache::supportChanged,
                        &ServiceDataCache::referralChanged}) {
        connect(serviceData_, signal, this, &CacheStore::changed);
    }
    QTimer::singleShot(0, this, [this] { loadAll(); });
}

CacheStore::~CacheStore() = default;

QCoro::Task<> CacheStore::ready() {
    auto shot = readyShot_;
    co_await shot->wait();
}

void CacheStore::loadAll() {
    if (readyShot_->isCompleted())
        return;
    settings_->load();
    serviceData_->load();
    // Kept by older versions or owned by the session; read here without effect.
    (void)preferences_.getString(keys::kAuthToken);
    (void)preferences_.getInt(keys::kAuthTokenTimestamp);
    (void)preferences_.getBool(keys::kHasPurchasedProduct);
    (void)preferences_.getString(keys::kUserBonusStatus);
    (void)preferences_.getString(keys::kTicketLastSeenAt);

    readyShot_->complete(true);
    emit changed();
}

void CacheStore::clearUserData() {
    {
        const platform::PreferencesStore::Batch oneWrite(preferences_);
        const QSignalBlocker oneSignal(this); // each part's signal would repeat changed()
        serviceData_->clearUserData();
        settings_->hideServiceLogs();
    }
    emit changed();
}

} // namespace corvalin::backend
