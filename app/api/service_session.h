#pragma once

#include "platform/async_broadcast.h"
#include "platform/json.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace corvalin::backend {
class ApiClient;
}
namespace corvalin::platform {
class PreferencesStore;
class Timers;
} // namespace corvalin::platform

namespace corvalin::api {

// The user map as the session holds it. The session and the provider share the one object,
// so a key the provider writes ("is_membership", "expired_at", "encoded_config") is seen by
// both; none means nobody is signed in.
using UserMap = std::shared_ptr<Json>;

// What the endpoint-service layer and the provider need of the session part of the service:
// the two steps before every call, the token and user, and the user stream. The session
// object implements it; tests use a scripted one.
class ServiceSession {
public:
    virtual ~ServiceSession() = default;

    // Reads a token and device id left in the preferences store by an earlier run.
    virtual QCoro::Task<> ensureSessionLoaded() = 0;
    // Hands the held token (or none) to the API client.
    virtual void syncClientToken() = 0;
    virtual std::optional<std::string> token() const = 0;
    virtual UserMap currentUser() const = 0;
    // A stored session was taken over at start and not refused since.
    virtual bool sessionRestored() const = 0;
    // Runs the start-up sequence again, whatever its age.
    virtual QCoro::Task<> forceSessionRefresh() = 0;
    // The new current user whenever a session is created, renewed or ended (none).
    virtual platform::AsyncBroadcast<UserMap>::View userChanges() const = 0;
    virtual void closeUserChanges() = 0;

    // Fields the session restores at start and the service operations keep up to date.
    virtual std::optional<Json>& cachedBonusStatusPart() = 0;
    virtual Json& cachedDevices() = 0;
    virtual platform::AsyncBroadcast<Json>& deviceListChanges() = 0;
    // Rebuilds `cachedDevices` with "is_current" true exactly for the current device id.
    virtual void markCurrentDevice() = 0;
    virtual int& authInProgress() = 0;

    virtual backend::ApiClient& apiClient() = 0;
    // None until storage is initialised.
    virtual platform::PreferencesStore* preferences() = 0;
    virtual platform::Timers& timers() = 0;

    // --- account: what sign-in, registration, the guest account and logout change ----------
    virtual void setToken(std::optional<std::string> token) = 0;
    virtual std::optional<std::string> currentDeviceId() const = 0;
    virtual void setCurrentDeviceId(std::optional<std::string> id) = 0;
    // Sets the current user without telling anyone (the operation saves, then publishes).
    virtual void setCurrentUser(UserMap user) = 0;
    // Sets the current user and puts it on `userChanges` (none: nobody is signed in).
    virtual void publishUser(UserMap user) = 0;
    // The user, token (protected, with its time stamp) and device id into the preferences.
    virtual QCoro::Task<> saveSession() = 0;
    // The token alone, in its protected form; with the current time as its stamp when asked.
    virtual void storeToken(const std::string& token, bool stampTime) = 0;
    virtual void storeDeviceId(const std::string& id) = 0;
    // Removes the session's preference keys, then forgets the cached bonus status.
    virtual QCoro::Task<> clearLocalSession() = 0;
    // The user restored at start is no longer the session's: a sign-out forgets it.
    virtual void forgetRestoredSession() = 0;
    // The shared session check and the start-up sequence when it is stale.
    virtual QCoro::Task<Json> checkSession(bool quick) = 0;
    virtual QCoro::Task<> refreshSessionIfStale() = 0;

    bool isSignedIn() const { return currentUser() != nullptr && token().has_value(); }
};

} // namespace corvalin::api
