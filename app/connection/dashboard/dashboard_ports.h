#pragma once

// What the dashboard's state uses of the app-wide objects, as small interfaces: the account
// side of the ApiProvider and the settings of the CacheStore. The adapters over the real
// objects are below; tests give fakes.

#include <QObject>

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::connection {

class ConnectAccount {
public:
    virtual ~ConnectAccount() = default;
    virtual bool isAuthenticated() const = 0;
    virtual bool isMember() const = 0;
    virtual bool isMembershipExpired() const = 0;
    virtual bool isCachedMembershipExpired() const = 0;
    virtual std::optional<std::string> membershipExpiresAt() const = 0;
    virtual QCoro::Task<> refreshMembership() = 0;
    // The stored configuration, else one fetched and stored.
    virtual QCoro::Task<std::optional<std::string>> getTunnelConfig() = 0;
    // A fetch from the service that does not replace the stored configuration.
    virtual QCoro::Task<std::optional<std::string>> fetchFreshTunnelConfig() = 0;
    virtual QCoro::Task<std::optional<std::string>> refreshTunnelConfig() = 0;
    virtual QCoro::Task<> storeTunnelConfig(std::string encoded) = 0;
    // The object whose `changed()` signal announces account changes (none: no signal).
    virtual QObject* notifier() = 0;
};

class ConnectSettings {
public:
    virtual ~ConnectSettings() = default;
    virtual std::optional<std::string> selectedZone() const = 0;
    virtual void setSelectedZone(const std::optional<std::string>& zone) = 0;
    virtual bool routeModeGlobal() const = 0;
    // Stores the mode; from then on every request carries the matching route-mode header.
    virtual QCoro::Task<> setRouteModeGlobal(bool global) = 0;
    virtual std::optional<std::string> membershipExpiredAt() const = 0;
};

class ApiProviderAccount final : public ConnectAccount {
public:
    explicit ApiProviderAccount(api::ApiProvider& provider) : provider_(provider) {}
    bool isAuthenticated() const override;
    bool isMember() const override;
    bool isMembershipExpired() const override;
    bool isCachedMembershipExpired() const override;
    std::optional<std::string> membershipExpiresAt() const override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<std::optional<std::string>> getTunnelConfig() override;
    QCoro::Task<std::optional<std::string>> fetchFreshTunnelConfig() override;
    QCoro::Task<std::optional<std::string>> refreshTunnelConfig() override;
    QCoro::Task<> storeTunnelConfig(std::string encoded) override;
    QObject* notifier() override;

private:
    api::ApiProvider& provider_;
};

class CacheStoreSettings final : public ConnectSettings {
public:
    explicit CacheStoreSettings(backend::CacheStore& store) : store_(store) {}
    std::optional<std::string> selectedZone() const override;
    void setSelectedZone(const std::optional<std::string>& zone) override;
    bool routeModeGlobal() const override;
    QCoro::Task<> setRouteModeGlobal(bool global) override;
    std::optional<std::string> membershipExpiredAt() const override;

private:
    backend::CacheStore& store_;
};

} // namespace corvalin::connection
