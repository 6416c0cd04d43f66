#pragma once

// Stand-ins of what the dashboard's state uses of the app-wide objects: the account side of
// the ApiProvider, the settings of the cache store and the attention dialog.

#include "connection/dashboard/connection_attention.h"
#include "connection/dashboard/dashboard_ports.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class FakeAccount final : public corvalin::connection::ConnectAccount {
public:
    bool authenticated = true;
    bool member = true;
    bool membershipExpired = false;
    bool cachedMembershipExpired = false;
    std::optional<std::string> expiresAt;
    std::optional<std::string> storedConfig;
    std::optional<std::string> freshConfig;
    bool refreshFails = false;
    // Runs at each membership refresh (a test changes the expiry there).
    std::function<void()> onRefresh;

    int membershipRefreshes = 0;
    int freshFetches = 0;
    int forcedRefreshes = 0;
    std::vector<std::string> stored;

    bool isAuthenticated() const override { return authenticated; }
    bool isMember() const override { return member; }
    bool isMembershipExpired() const override { return membershipExpired; }
    bool isCachedMembershipExpired() const override { return cachedMembershipExpired; }
    std::optional<std::string> membershipExpiresAt() const override { return expiresAt; }
    QCoro::Task<> refreshMembership() override {
        ++membershipRefreshes;
        if (onRefresh)
            onRefresh();
        if (refreshFails)
            throw std::runtime_error("service unreachable");
        co_return;
    }
    QCoro::Task<std::optional<std::string>> getTunnelConfig() override {
        std::optional<std::string> config = storedConfig;
        co_return config;
    }
    QCoro::Task<std::optional<std::string>> fetchFreshTunnelConfig() override {
        ++freshFetches;
        std::optional<std::string> config = freshConfig;
        co_return config;
    }
    QCoro::Task<std::optional<std::string>> refreshTunnelConfig() override {
        ++forcedRefreshes;
        std::optional<std::string> config = freshConfig;
        co_return config;
    }
    QCoro::Task<> storeTunnelConfig(std::string encoded) override {
        stored.push_back(encoded);
        storedConfig = encoded;
        co_return;
    }
    QObject* notifier() override { return nullptr; }
};

class FakeSettings final : public corvalin::connection::ConnectSettings {
public:
    std::optional<std::string> zone;
    bool global = false;
    std::optional<std::string> expiredAt;

    std::optional<std::string> selectedZone() const override { return zone; }
    void setSelectedZone(const std::optional<std::string>& z) override { zone = z; }
    bool routeModeGlobal() const override { return global; }
    QCoro::Task<> setRouteModeGlobal(bool g) override {
        global = g;
        co_return;
    }
    std::optional<std::string> membershipExpiredAt() const override { return expiredAt; }
};

class FakeAttentionDialogs final : public corvalin::connection::AttentionDialogHost {
public:
    int opened = 0;
    int closedByWatcher = 0;
    bool isOpen = false;

    bool open(std::function<void()> closed) override {
        ++opened;
        isOpen = true;
        closed_ = std::move(closed);
        return true;
    }
    void close() override {
        if (!isOpen)
            return;
        ++closedByWatcher;
        userCloses();
    }
    // The user closes it (close button, outside tap).
    void userCloses() {
        isOpen = false;
        if (auto closed = std::exchange(closed_, {}))
            closed();
    }

private:
    std::function<void()> closed_;
};

} // namespace testing_support
