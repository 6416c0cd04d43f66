// The session part's account side: the keys that sign-in, password reset and logout write or
// remove outside the whole-session save.
#include "backend/api_session.h"

#include "backend/preference_keys.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/secret_preference.h"
#include "platform/timers.h"

namespace corvalin::backend {

void ApiSession::storeToken(const std::string& value, bool stampTime) {
    if (!preferences_)
        return;
    if (const auto error =
            platform::writeSecretPreference(*preferences_, secrets_, prefs::kAuthToken, value))
        platform::log::warn(platform::log::apiService(),
                            "Could not store the session token: ", *error);
    if (stampTime) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            timers_.wallNow().time_since_epoch());
        preferences_->setInt(prefs::kAuthTokenTimestamp, now.count());
    }
}

void ApiSession::storeDeviceId(const std::string& id) {
    if (preferences_)
        preferences_->setString(prefs::kCurrentDeviceId, id);
}

void ApiSession::clearLocalSession() {
    for (const char* key :
         {prefs::kCurrentUser, prefs::kAuthToken, prefs::kCurrentDeviceId, prefs::kUserDevices,
          prefs::kUserBonusStatus, prefs::kAuthTokenTimestamp})
        removePreference(key);
    cachedBonusStatusPart.reset();
}

} // namespace corvalin::backend
