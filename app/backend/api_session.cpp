// The session part of ApiService: construction, storage, restore and save of the session.
#include "backend/api_session.h"

#include "backend/api_client.h"
#include "backend/preference_keys.h"
#include "backend/stored_user.h"
#include "platform/preferences_store.h"
#include "platform/secret_preference.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

#include "platform/logging.h"

namespace corvalin::backend {

namespace {

// A device id as text, whatever JSON kind the service used for it.
std::optional<std::string> idText(const Json& id) {
    if (id.is_string())
        return id.get<std::string>();
    if (id.is_number_integer() || id.is_number_unsigned())
        return id.dump();
    return std::nullopt;
}

} // namespace

ApiSession::ApiSession(SessionDependencies dependencies)
    : client_(*dependencies.client), timers_(*dependencies.timers), secrets_(*dependencies.secrets),
      dependencies_(std::move(dependencies)) {
    if (!dependencies_.openPreferences) {
        dependencies_.openPreferences = []() -> QCoro::Task<platform::PreferencesStore*> {
            co_return &platform::PreferencesStore::shared();
        };
    }
    if (!dependencies_.discoverWithProbe) {
        // The client's endpoint discovery, which asks the probe about the cached endpoint.
        dependencies_.discoverWithProbe = [this](EndpointProbe probe) {
            return client_.discoverWithProbe(std::move(probe));
        };
    }
    if (!dependencies_.endpointSettled) {
        dependencies_.endpointSettled = [this] {
            return client_.hasEndpoint() && !client_.needsDiscovery();
        };
    }
    noBootstrapMemory_ = dependencies_.noBootstrapMemory;
    if (!noBootstrapMemory_) {
        ownNoBootstrapMemory_ = std::make_unique<NoBootstrapMemory>(timers_);
        noBootstrapMemory_ = ownNoBootstrapMemory_.get();
    }
}

ApiSession::~ApiSession() = default;

QCoro::Task<> ApiSession::initStorage() {
    platform::PreferencesStore* opened = co_await dependencies_.openPreferences();
    preferences_ = opened;
    if (ownNoBootstrapMemory_)
        ownNoBootstrapMemory_->setPreferences(preferences_);
    co_await client_.initialize();
    client_.installRoomId();
    client_.setOnUnauthorized([this] { onUnauthorized(); });
    restoreSession();
    restoreDeviceList();
    restoreBonusStatus();
}

void ApiSession::onUnauthorized() {
    if (signInPrompt_) {
        signInPrompt_();
        return;
    }
    // The app root installs its prompt once it exists; before that there is nobody to ask.
    ++unansweredSignInRequests_;
    platform::log::warn(platform::log::apiService(),
                        "Sign-in needed, but no sign-in prompt is installed yet");
}

std::optional<std::string> ApiSession::readStoredToken() {
    if (!preferences_)
        return std::nullopt;
    const auto raw = preferences_->getString(prefs::kAuthToken);
    auto stored = platform::readSecretPreference(*preferences_, secrets_, prefs::kAuthToken);
    // A token kept in clear by an earlier version is sealed at once rather than at the next
    // sign-in, so it does not stay readable in the file meanwhile.
    if (stored && raw && !platform::SecretProtector::isProtectedForm(*raw))
        platform::writeSecretPreference(*preferences_, secrets_, prefs::kAuthToken, *stored);
    return stored;
}

std::optional<Json> ApiSession::readStoredUser() {
    if (!preferences_)
        return std::nullopt;
    const auto text = preferences_->getString(prefs::kCurrentUser);
    if (!text)
        return std::nullopt;
    return userFromStoredText(*text, secrets_);
}

void ApiSession::restoreSession() {
    if (!preferences_ || currentUser)
        return;
    const std::optional<std::string> storedToken = readStoredToken();
    if (!storedToken || storedToken->empty() || !preferences_->contains(prefs::kCurrentUser))
        return;
    std::optional<Json> user = readStoredUser();
    if (!user)
        return;
    if (!token)
        token = storedToken;
    if (token != storedToken)
        return;
    if (!currentDeviceId)
        currentDeviceId = preferences_->getString(prefs::kCurrentDeviceId);
    currentUser = std::make_shared<Json>(std::move(*user));
    restoredUser = currentUser;
    sessionRestored = true;
    syncClientToken();
}

void ApiSession::restoreDeviceList() {
    const auto text = preferences_ ? preferences_->getString(prefs::kUserDevices) : std::nullopt;
    if (!text)
        return;
    const Json stored = readJson(*text);
    if (!stored.is_array())
        return;
    Json devices = Json::array();
    for (const auto& device : stored) {
        if (device.is_object())
            devices.push_back(device);
    }
    setCachedDevices(std::move(devices));
}

void ApiSession::restoreBonusStatus() {
    const auto text =
        preferences_ ? preferences_->getString(prefs::kUserBonusStatus) : std::nullopt;
    if (!text)
        return;
    Json stored = readJson(*text);
    if (stored.is_object())
        cachedBonusStatusPart = std::move(stored);
}

QCoro::Task<> ApiSession::saveSession() {
    if (!preferences_)
        co_return;
    // Every write replaces the whole file with two syncs to the disk, and the start-up check
    // saves a session that mostly did not change: only what differs from the store is written.
    if (currentUser && readStoredUser() != *currentUser) {
        if (const auto error = preferences_->setString(prefs::kCurrentUser,
                                                       storedUserText(*currentUser, secrets_)))
            platform::log::warn(platform::log::apiService(),
                                "Could not store the current user: ", *error);
    }
    if (token) {
        const auto raw = preferences_->getString(prefs::kAuthToken);
        const bool storedSealed = raw && platform::SecretProtector::isProtectedForm(*raw);
        const bool same = storedSealed && platform::readSecretPreference(
                                              *preferences_, secrets_, prefs::kAuthToken) == token;
        if (!same) {
            if (const auto error = platform::writeSecretPreference(*preferences_, secrets_,
                                                                   prefs::kAuthToken, *token))
                platform::log::warn(platform::log::apiService(),
                                    "Could not store the session token: ", *error);
            // The stamp tells when this token was stored, so it moves with the token only.
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                timers_.wallNow().time_since_epoch());
            preferences_->setInt(prefs::kAuthTokenTimestamp, now.count());
        }
    }
    if (currentDeviceId && preferences_->getString(prefs::kCurrentDeviceId) != currentDeviceId)
        preferences_->setString(prefs::kCurrentDeviceId, *currentDeviceId);
}

void ApiSession::ensureSessionLoaded() {
    if (!preferences_)
        return;
    if (!token)
        token = readStoredToken();
    if (!currentDeviceId)
        currentDeviceId = preferences_->getString(prefs::kCurrentDeviceId);
    markCurrentDevice();
}

void ApiSession::syncClientToken() {
    client_.setToken(token);
}

void ApiSession::markCurrentDevice() {
    Json marked = Json::array();
    for (const auto& device : cachedDevices) {
        Json copy = device;
        if (copy.is_object()) {
            const auto id = copy.find("id");
            copy["is_current"] =
                currentDeviceId && id != copy.end() && idText(*id) == *currentDeviceId;
        }
        marked.push_back(std::move(copy));
    }
    cachedDevices = std::move(marked);
}

void ApiSession::setCachedDevices(Json devices) {
    cachedDevices = devices.is_array() ? std::move(devices) : Json::array();
    deviceListChanges.add(cachedDevices);
}

void ApiSession::publishUser(UserMap user) {
    currentUser = std::move(user);
    userChanges.add(currentUser);
}

void ApiSession::removePreference(const char* key) {
    if (preferences_)
        preferences_->remove(key);
}

} // namespace corvalin::backend
