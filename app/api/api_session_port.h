#pragma once

#include "api/service_session.h"
#include "backend/api_session.h"

namespace corvalin::api {

// The session part of `ApiService` as the endpoint-service layer and the provider see it.
class ApiSessionPort final : public ServiceSession {
public:
    explicit ApiSessionPort(backend::ApiSession& session) : session_(session) {}

    QCoro::Task<> ensureSessionLoaded() override {
        session_.ensureSessionLoaded();
        co_return;
    }
    void syncClientToken() override { session_.syncClientToken(); }
    std::optional<std::string> token() const override { return session_.token; }
    UserMap currentUser() const override { return session_.currentUser; }
    bool sessionRestored() const override { return session_.sessionRestored; }
    QCoro::Task<> forceSessionRefresh() override { return session_.forceSessionRefresh(); }
    platform::AsyncBroadcast<UserMap>::View userChanges() const override {
        return session_.userChanges.view();
    }
    void closeUserChanges() override { session_.userChanges.close(); }
    std::optional<Json>& cachedBonusStatusPart() override { return session_.cachedBonusStatusPart; }
    Json& cachedDevices() override { return session_.cachedDevices; }
    platform::AsyncBroadcast<Json>& deviceListChanges() override {
        return session_.deviceListChanges;
    }
    void markCurrentDevice() override { session_.markCurrentDevice(); }
    int& authInProgress() override { return session_.authInProgress; }
    backend::ApiClient& apiClient() override { return session_.apiClient(); }
    platform::PreferencesStore* preferences() override { return session_.preferences(); }
    platform::Timers& timers() override { return session_.timers(); }

    // --- account -----------------------------------------------------------------------------
    void setToken(std::optional<std::string> token) override { session_.token = std::move(token); }
    std::optional<std::string> currentDeviceId() const override { return session_.currentDeviceId; }
    void setCurrentDeviceId(std::optional<std::string> id) override {
        session_.currentDeviceId = std::move(id);
    }
    void setCurrentUser(UserMap user) override { session_.currentUser = std::move(user); }
    void publishUser(UserMap user) override { session_.publishUser(std::move(user)); }
    QCoro::Task<> saveSession() override { return session_.saveSession(); }
    void storeToken(const std::string& token, bool stampTime) override {
        session_.storeToken(token, stampTime);
    }
    void storeDeviceId(const std::string& id) override { session_.storeDeviceId(id); }
    QCoro::Task<> clearLocalSession() override {
        session_.clearLocalSession();
        co_return;
    }
    void forgetRestoredSession() override {
        session_.restoredUser.reset();
        session_.sessionRestored = false;
    }
    QCoro::Task<Json> checkSession(bool quick) override { return session_.checkSession(quick); }
    QCoro::Task<> refreshSessionIfStale() override { return session_.refreshSessionIfStale(); }

private:
    backend::ApiSession& session_;
};

} // namespace corvalin::api
