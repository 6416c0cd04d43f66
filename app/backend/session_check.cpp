// The shared session check of ApiService: POST /user against the held token.
#include "backend/api_client.h"
#include "backend/api_errors.h"
#include "backend/api_session.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"

#include "api/endpoint_groups_account.h"

#include "platform/logging.h"

namespace corvalin::backend {

namespace {

Json userOrNull(const UserMap& user) {
    return user ? *user : Json(nullptr);
}

Json authenticatedData(bool authenticated, const UserMap& user) {
    Json data = Json::object();
    data["authenticated"] = authenticated;
    data["user"] = userOrNull(user);
    return data;
}

ResultMap notAuthenticated() {
    Json data = Json::object();
    data["authenticated"] = false;
    return makeResultMap(0, "Not authenticated", std::move(data));
}

ResultMap usingCachedAuthentication(const UserMap& user) {
    Json data = authenticatedData(true, user);
    data["cached"] = true;
    return makeResultMap(0, "Using cached authentication", std::move(data));
}

// Only an answer about the credentials themselves may end a session. The client's own local
// failures (no endpoint known yet, a request URL it refuses) say nothing about the token,
// even when their text happens to hold "Invalid".
bool namesRejectedCredentials(const std::string& text) {
    return text.find("401") != std::string::npos || text.find("expired") != std::string::npos ||
           text.find("Invalid") != std::string::npos;
}

} // namespace

QCoro::Task<ResultMap> ApiSession::checkSession(bool quick) {
    auto check = sessionCheck_;
    if (!check) {
        check = std::make_shared<platform::OneShot<ResultMap>>();
        sessionCheck_ = check;
        runSessionCheck(quick, check);
    }
    std::optional<ResultMap> result = co_await check->wait();
    co_return result ? std::move(*result) : notAuthenticated();
}

QCoro::Task<> ApiSession::runSessionCheck(bool quick,
                                          std::shared_ptr<platform::OneShot<ResultMap>> check) {
    // Nobody awaits this task itself: every caller waits for `check`.
    ResultMap result;
    try {
        result = co_await checkAuthentication(quick);
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::apiService(), "Session check failed: ", error.what());
        result = notAuthenticated();
    } catch (...) {
        result = notAuthenticated();
    }
    if (sessionCheck_ == check)
        sessionCheck_.reset();
    check->complete(std::move(result));
}

ResultMap ApiSession::sessionChangedAnswer() const {
    return makeResultMap(0, "Session changed during auth check",
                         authenticatedData(isSignedIn(), currentUser));
}

QCoro::Task<ResultMap> ApiSession::checkAuthentication(bool quick) {
    if (authInProgress > 0) {
        co_return makeResultMap(0, "Auth flow in progress",
                                authenticatedData(isSignedIn(), currentUser));
    }
    ensureSessionLoaded();
    syncClientToken();
    const std::optional<std::string> checkedToken = token;

    if (!checkedToken) {
        if (preferences_ && preferences_->getString(prefs::kCurrentUser)) {
            if (std::optional<Json> stored = readStoredUser()) {
                publishUser(std::make_shared<Json>(std::move(*stored)));
                co_return makeResultMap(0, "User data cached but not authenticated",
                                        authenticatedData(false, currentUser));
            }
            removePreference(prefs::kCurrentUser);
        }
        co_return notAuthenticated();
    }

    std::optional<std::string> failure;
    bool localFailure = false;
    try {
        api::UserApi users(client_);
        api::Response<api::UserAccount> profile = co_await users.getProfile(quick);
        if (token != checkedToken || authInProgress > 0)
            co_return sessionChangedAnswer();
        if (profile.code == 0 && profile.data) {
            auto user = std::make_shared<Json>(profile.data->toJson());
            currentUser = user;
            currentDeviceId = profile.data->device
                                  ? std::optional<std::string>(profile.data->device->id)
                                  : std::nullopt;
            markCurrentDevice();
            co_await saveSession();
            userChanges.add(currentUser);
            co_return makeResultMap(0, "Authentication valid",
                                    authenticatedData(true, currentUser));
        }
        const bool restoredStillCurrent = restoredUser && currentUser == restoredUser;
        if (restoredStillCurrent && profile.code != 401)
            co_return usingCachedAuthentication(currentUser);
        if (restoredStillCurrent) {
            // The service no longer knows the restored user; the token stays for the next
            // check, the stale profile goes.
            currentUser.reset();
            restoredUser.reset();
            sessionRestored = false;
            removePreference(prefs::kCurrentUser);
            userChanges.add(nullptr);
        }
        co_return notAuthenticated();
    } catch (const StateError& error) {
        failure = error.what();
        localFailure = true;
    } catch (const AppException& error) {
        failure = error.what();
        localFailure = true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown error";
    }

    platform::log::warn(platform::log::apiService(), "Session check error: ", *failure);
    if (!localFailure && namesRejectedCredentials(*failure)) {
        if (token != checkedToken)
            co_return sessionChangedAnswer();
        removePreference(prefs::kAuthToken);
        removePreference(prefs::kCurrentUser);
        removePreference(prefs::kCurrentDeviceId);
        token.reset();
        currentDeviceId.reset();
        currentUser.reset();
        syncClientToken();
        Json data = Json::object();
        data["authenticated"] = false;
        co_return makeResultMap(401, "Authentication expired or invalid", std::move(data));
    }
    if (token && preferences_ && preferences_->getString(prefs::kCurrentUser)) {
        if (std::optional<Json> stored = readStoredUser()) {
            publishUser(std::make_shared<Json>(std::move(*stored)));
            co_return usingCachedAuthentication(currentUser);
        }
        removePreference(prefs::kCurrentUser);
        currentUser.reset();
    }
    co_return notAuthenticated();
}

} // namespace corvalin::backend
