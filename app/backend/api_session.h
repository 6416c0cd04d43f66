#pragma once

#include "backend/bootstrap_batch.h"
#include "backend/endpoint_source.h"
#include "backend/no_bootstrap_memory.h"
#include "backend/result_map.h"
#include "platform/async_broadcast.h"
#include "platform/json.h"
#include "platform/one_shot.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
class SecretProtector;
class Timers;
} // namespace corvalin::platform

namespace corvalin::backend {

class ApiClient;

// The signed-in user as its JSON map. Shared, not copied: the provider reads and amends the
// very map the session holds, and the start-up check tells a restored user from a newer one
// by identity.
using UserMap = std::shared_ptr<Json>;

// What the session part is built on; the process-wide objects by default.
struct SessionDependencies {
    ApiClient* client = nullptr;
    platform::Timers* timers = nullptr;
    platform::SecretProtector* secrets = nullptr;
    // Opens the preferences store; called once by `initStorage`.
    std::function<QCoro::Task<platform::PreferencesStore*>()> openPreferences;
    // One discovery run that checks an already known endpoint with the probe. The default
    // is the client's endpoint discovery.
    std::function<QCoro::Task<>(EndpointProbe probe)> discoverWithProbe;
    // True while a base URL is held and no discovery is needed.
    std::function<bool()> endpointSettled;
    // The no-bootstrap memory that discovery keeps; none: the session keeps its own over the
    // preferences it opened.
    NoBootstrapMemory* noBootstrapMemory = nullptr;
};

// The session part of `ApiService`: the bearer token, the current user and device kept in
// memory and in the preferences store, the restore at start, the shared session check and
// the start-up sequence (endpoint, bootstrap batch, check). The endpoint-service operations
// build on it and run `ensureSessionLoaded` and `syncClientToken` before every call.
// Used from the UI thread only.
class ApiSession {
public:
    explicit ApiSession(SessionDependencies dependencies);
    virtual ~ApiSession();
    ApiSession(const ApiSession&) = delete;
    ApiSession& operator=(const ApiSession&) = delete;

    // --- start-up ---------------------------------------------------------------------------
    // Preferences, the client's endpoint and room id, the sign-in hook, the stored session,
    // devices and bonus status. Awaited once by the app's entry.
    QCoro::Task<> initStorage();
    // Takes over a stored session (token and user) when none is held; silent on bad data.
    void restoreSession();
    // The start-up sequence, unless the last settled run is under 30 seconds old and no
    // discovery is needed. Concurrent callers share one run; it never throws.
    QCoro::Task<> refreshSessionIfStale(bool force = false);
    QCoro::Task<> forceSessionRefresh() { return refreshSessionIfStale(true); }

    // --- session steps of every operation --------------------------------------------------
    // Fills a missing token and device id from the preferences and marks the current device.
    void ensureSessionLoaded();
    // Hands the token (or none) to the client.
    void syncClientToken();
    // Stores the user, the token (protected) with its time stamp and the device id; fields
    // that are none leave their keys alone.
    QCoro::Task<> saveSession();
    // The shared session check: concurrent callers get the one in progress (the first
    // caller's `quick` applies). Answers a result map with data {"authenticated", "user"?,
    // "cached"?}; never throws.
    QCoro::Task<ResultMap> checkSession(bool quick);

    // --- devices ---------------------------------------------------------------------------
    // Rebuilds `cachedDevices` with "is_current" true exactly for the current device id.
    void markCurrentDevice();
    // Replaces the device list and puts it on `deviceListChanges`.
    void setCachedDevices(Json devices);

    // --- the sign-in prompt -----------------------------------------------------------------
    // What the client's unauthorized hook reaches; the app root installs its prompt.
    void setSignInPrompt(std::function<void()> prompt) { signInPrompt_ = std::move(prompt); }
    // Calls of the unauthorized hook that found no prompt installed.
    int unansweredSignInRequests() const { return unansweredSignInRequests_; }

    // --- account: the keys sign-in, password reset and logout write or remove ---------------
    // The token alone, in its protected form; with the current time as its stamp when asked.
    void storeToken(const std::string& token, bool stampTime);
    void storeDeviceId(const std::string& id);
    // Removes the six session keys one after the other, then forgets the cached bonus status.
    void clearLocalSession();

    // --- state -----------------------------------------------------------------------------
    ApiClient& apiClient() { return client_; }
    platform::PreferencesStore* preferences() const { return preferences_; }
    platform::SecretProtector& secrets() { return secrets_; }
    platform::Timers& timers() { return timers_; }
    bool isSignedIn() const { return currentUser && token.has_value(); }
    bool isRefreshing() const { return sessionRefresh_ != nullptr; }
    const std::optional<std::chrono::steady_clock::time_point>& lastSessionRefresh() const {
        return lastSessionRefresh_;
    }
    NoBootstrapMemory& noBootstrapMemory() { return *noBootstrapMemory_; }
    // Sets `currentUser` and puts it on `userChanges` (none signs the user out of memory).
    void publishUser(UserMap user);

    // The session fields, read and written by the endpoint-service operations too.
    std::optional<std::string> token;
    int authInProgress = 0;
    std::optional<std::string> currentDeviceId;
    UserMap currentUser;
    platform::AsyncBroadcast<UserMap> userChanges;
    Json cachedDevices = Json::array();
    platform::AsyncBroadcast<Json> deviceListChanges;
    std::optional<ResultMap> cachedBonusStatusPart;
    // The very map `restoreSession` put into `currentUser`.
    UserMap restoredUser;
    bool sessionRestored = false;

protected:
    QCoro::Task<ResultMap> checkAuthentication(bool quick);
    QCoro::Task<> runStartupSequence();
    QCoro::Task<bool> bootstrapProbe(std::string baseUrl);

private:
    void onUnauthorized();
    // The stored token; a plain one left by an earlier version is sealed on the way.
    std::optional<std::string> readStoredToken();
    std::optional<Json> readStoredUser();
    void restoreDeviceList();
    void restoreBonusStatus();
    QCoro::Task<> runSessionCheck(bool quick, std::shared_ptr<platform::OneShot<ResultMap>> check);
    QCoro::Task<> runSharedStartup(std::shared_ptr<platform::OneShot<bool>> run);
    ResultMap sessionChangedAnswer() const;
    void removePreference(const char* key);

    ApiClient& client_;
    platform::Timers& timers_;
    platform::SecretProtector& secrets_;
    SessionDependencies dependencies_;
    platform::PreferencesStore* preferences_ = nullptr;
    std::unique_ptr<NoBootstrapMemory> ownNoBootstrapMemory_;
    NoBootstrapMemory* noBootstrapMemory_ = nullptr;
    std::function<void()> signInPrompt_;
    int unansweredSignInRequests_ = 0;

    std::shared_ptr<platform::OneShot<bool>> sessionRefresh_;
    std::optional<std::chrono::steady_clock::time_point> lastSessionRefresh_;
    std::shared_ptr<platform::OneShot<ResultMap>> sessionCheck_;
    bool batchAlreadyRan_ = false;
};

// Within this age a settled start-up run is not repeated unless forced.
inline constexpr std::chrono::seconds kSessionRefreshInterval{30};

} // namespace corvalin::backend
