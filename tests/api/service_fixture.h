#pragma once

// A scripted service for the endpoint-service layer and the provider: a session whose token
// and user the test sets, an API client over the fake transport, routes answered by path,
// all in virtual time.
#include "api/api_provider.h"
#include "api/endpoint_services.h"
#include "api/service_session.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "fake_transport.h"
#include "platform/one_shot.h"
#include "platform/secret_protector.h"
#include "virtual_time.h"

#include <map>
#include <stdexcept>
#include <string>

namespace api_tests {

using namespace std::chrono_literals;
using corvalin::Json;

class ScriptedSession final : public corvalin::api::ServiceSession {
public:
    ScriptedSession(corvalin::backend::ApiClient& client, corvalin::platform::Timers& timers)
        : client_(client), timers_(timers) {}

    QCoro::Task<> ensureSessionLoaded() override {
        ++stepRuns;
        if (failSteps)
            throw std::runtime_error("storage exploded");
        if (stepDelay)
            co_await corvalin::platform::sleepFor(timers_, *stepDelay);
    }
    void syncClientToken() override { client_.setToken(tokenValue); }
    std::optional<std::string> token() const override { return tokenValue; }
    corvalin::api::UserMap currentUser() const override { return user; }
    bool sessionRestored() const override { return restored; }
    QCoro::Task<> forceSessionRefresh() override {
        ++forcedRefreshes;
        co_return;
    }
    corvalin::platform::AsyncBroadcast<corvalin::api::UserMap>::View userChanges() const override {
        return userStream.view();
    }
    void closeUserChanges() override { userStream.close(); }
    std::optional<Json>& cachedBonusStatusPart() override { return bonusStatusPart; }
    Json& cachedDevices() override { return devices; }
    corvalin::platform::AsyncBroadcast<Json>& deviceListChanges() override { return deviceStream; }
    void markCurrentDevice() override {
        Json marked = Json::array();
        for (Json device : devices) {
            if (device.is_object()) {
                const auto id = device.find("id");
                device["is_current"] =
                    deviceId && id != device.end() &&
                    (id->is_string() ? id->get<std::string>() : id->dump()) == *deviceId;
            }
            marked.push_back(std::move(device));
        }
        devices = std::move(marked);
    }
    int& authInProgress() override { return authCount; }
    corvalin::backend::ApiClient& apiClient() override { return client_; }
    corvalin::platform::PreferencesStore* preferences() override { return prefs; }
    corvalin::platform::Timers& timers() override { return timers_; }

    // --- account -----------------------------------------------------------------------------
    void setToken(std::optional<std::string> token) override { tokenValue = std::move(token); }
    std::optional<std::string> currentDeviceId() const override { return deviceId; }
    void setCurrentDeviceId(std::optional<std::string> id) override { deviceId = std::move(id); }
    void setCurrentUser(corvalin::api::UserMap next) override { user = std::move(next); }
    void publishUser(corvalin::api::UserMap next) override {
        user = next;
        userStream.add(std::move(next));
    }
    QCoro::Task<> saveSession() override {
        ++saves;
        co_return;
    }
    void storeToken(const std::string& token, bool) override { storedToken = token; }
    void storeDeviceId(const std::string& id) override { storedDeviceId = id; }
    QCoro::Task<> clearLocalSession() override {
        ++localClears;
        bonusStatusPart.reset();
        co_return;
    }
    void forgetRestoredSession() override { restored = false; }
    QCoro::Task<Json> checkSession(bool) override { co_return checkAnswer; }
    QCoro::Task<> refreshSessionIfStale() override {
        ++staleRefreshes;
        co_return;
    }

    void signIn(std::string token, Json userMap = Json{{"id", 7}, {"email", "a@b.test"}}) {
        tokenValue = std::move(token);
        user = std::make_shared<Json>(std::move(userMap));
    }

    std::optional<std::string> tokenValue;
    corvalin::api::UserMap user;
    bool restored = false;
    bool failSteps = false;
    // Holds every operation this long in its session steps (a slow start-up, for time-outs).
    std::optional<std::chrono::milliseconds> stepDelay;
    int stepRuns = 0;
    int forcedRefreshes = 0;
    std::optional<Json> bonusStatusPart;
    Json devices = Json::array();
    corvalin::platform::PreferencesStore* prefs = nullptr;
    int authCount = 0;
    corvalin::platform::AsyncBroadcast<corvalin::api::UserMap> userStream;
    corvalin::platform::AsyncBroadcast<Json> deviceStream;
    std::optional<std::string> deviceId;
    std::optional<std::string> storedToken;
    std::optional<std::string> storedDeviceId;
    int saves = 0;
    int localClears = 0;
    int staleRefreshes = 0;
    Json checkAnswer = Json{{"code", 0}, {"message", "ok"}, {"data", {{"authenticated", true}}}};

private:
    corvalin::backend::ApiClient& client_;
    corvalin::platform::Timers& timers_;
};

// A protector key that needs no secret service.
class FixedKey final : public corvalin::platform::SecretKeySource {
public:
    std::optional<corvalin::platform::SecretKey> obtainKey() override {
        return corvalin::platform::SecretKey{};
    }
};

// How often `provider` notified its listeners while `action` ran.
inline int countChanges(corvalin::api::ApiProvider& provider, const std::function<void()>& action) {
    int changes = 0;
    auto connection =
        QObject::connect(&provider, &corvalin::api::ApiProvider::changed, [&] { ++changes; });
    action();
    QObject::disconnect(connection);
    return changes;
}

inline backend_test::FakeReply envelope(int code, const std::string& message, const Json& data) {
    Json body{{"code", code}, {"message", message}, {"data", data}};
    return backend_test::json(body.dump());
}
inline backend_test::FakeReply ok(const Json& data) {
    return envelope(0, "ok", data);
}

// Routes by "METHOD /path" below the API base; counts what was asked.
class ServiceFixture {
public:
    ServiceFixture() {
        service.handler = [this](const corvalin::platform::HttpRequest& request) {
            std::string path = request.url.path().toStdString();
            const std::string base = "/v1";
            if (path.rfind(base, 0) == 0)
                path = path.substr(base.size());
            const std::string key = request.method + " " + path;
            ++asked[key];
            auto route = routes.find(key);
            if (route == routes.end())
                return envelope(404, "no route " + key, nullptr);
            return route->second();
        };
    }

    int count(const std::string& key) const {
        auto it = asked.find(key);
        return it == asked.end() ? 0 : it->second;
    }

    template <typename T> std::optional<T> run(QCoro::Task<T> task) {
        return backend_test::runVirtual(std::move(task), timers);
    }
    bool runVoid(QCoro::Task<> task) {
        auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        return backend_test::runVirtual(wrapped(std::move(task)), timers).value_or(false);
    }

    corvalin::platform::ManualTimers timers;
    backend_test::FakeService service{timers};
    corvalin::backend::HttpClientPool pool{service.factory()};
    corvalin::backend::ApiClient client{
        std::make_shared<corvalin::backend::FixedEndpointSource>("https://api.test/v1"), pool,
        timers, std::nullopt};
    ScriptedSession session{client, timers};
    corvalin::api::EndpointServices services{session};
    std::map<std::string, std::function<backend_test::FakeReply()>> routes;
    std::map<std::string, int> asked;
};

} // namespace api_tests
