// Sign-in, registration, the guest account, password reset, account deletion and logout of the
// endpoint-service layer: each stores or ends the session through the session part and answers
// a result map.
#include "api/endpoint_groups_account.h"
#include "api/endpoint_services.h"
#include "backend/api_client.h"
#include "platform/ascii_text.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

namespace corvalin::api {

namespace {

using namespace std::chrono_literals;

// The device removal that revokes this computer's session at logout waits no longer than this.
constexpr auto kRemoteLogoutLimit = 5s;

// Raised while a sign-in, registration or password reset runs, so a guest registration that
// overlaps it stands down; lowered on every way out.
class AuthInProgress {
public:
    // The guard keeps a reference to the session's own counter, so the session must outlive it. A
    // count is used rather than a flag because operations can overlap: two running sign-ins make
    // it 2, and when the first ends it is still 1, so registerGuest keeps standing down.
    explicit AuthInProgress(int& count) : count_(count) { ++count_; }
    ~AuthInProgress() { --count_; }
    // A copied guard would lower the count twice for one raise and let a guest registration
    // through too early.
    AuthInProgress(const AuthInProgress&) = delete;
    AuthInProgress& operator=(const AuthInProgress&) = delete;

private:
    int& count_;
};

// Only the text is lowered, so the word must be passed in lower case or it cannot match.
bool lowerContains(const std::string& text, const char* word) {
    return platform::asciiLower(text).find(word) != std::string::npos;
}

std::string orDefault(const std::string& message, const char* fallback) {
    return message.empty() ? std::string(fallback) : message;
}

// {"token", "user"} of the session as it now stands.
Json tokenAndUser(const ServiceSession& session) {
    // Both members are present in every answer; a missing token or user shows as null, so callers
    // can read the keys without testing for them.
    Json data = Json::object();
    const auto token = session.token();
    data["token"] = token ? Json(*token) : Json();
    const UserMap user = session.currentUser();
    data["user"] = user ? *user : Json();
    return data;
}

// The code is 0 although no guest account was adopted, so "guarded" is what tells this answer from
// a real registration. While another sign-in is still under way, token and user in the data can be
// null.
ResultMap guardedAnswer(const ServiceSession& session, const char* message) {
    ResultMap answer = resultMap(0, message, tokenAndUser(session));
    answer["guarded"] = true;
    return answer;
}

Json verificationRequired() {
    Json data = Json::object();
    data["verification_required"] = true;
    return data;
}

// What a verification-code request answers: a 401 that asks for verification means the code
// is on its way.
ResultMap codeRequestAnswer(const Response<Json>& reply) {
    // This test must come before the general failure return, or the expected first step of the
    // exchange would be reported as an error. A 401 with "Verification needed" becomes code 0,
    // while a 401 with "Wrong password" goes on to the last return and stays 401.
    if (reply.code == 401 && lowerContains(reply.message, "verification"))
        return resultMap(0, "Verification code sent to your email", verificationRequired());
    if (reply.code == 0)
        return resultMap(0, orDefault(reply.message, "Verification code sent"),
                         verificationRequired());
    return resultMap(reply.code, orDefault(reply.message, "Failed to send verification code"),
                     Json());
}

// A profile answer that gives no user never counts as success, even when its code is 0: the
// user must not be told they are signed in when no account is set.
ResultMap profileFailure(const Response<UserAccount>& profile, const char* fallback) {
    // A failing code passes through with its own message: 403 stays 403. Code 0 without a user
    // becomes 500 with the fallback, and the service's message is left out because it would
    // describe a success.
    if (profile.code != 0)
        return resultMap(profile.code, orDefault(profile.message, fallback), Json());
    return resultMap(500, fallback, Json());
}

// Keeps two failures apart for the callers: the service answered without a usable user (reply
// set), or no answer was obtained at all (reply none, error filled).
struct ProfileReply {
    std::optional<Response<UserAccount>> reply; // none: the request threw
    std::string error;
};

// A failed request comes back as data instead of an exception, because co_await is not allowed
// inside a catch handler and the callers have to await dropSession when the request fails.
QCoro::Task<ProfileReply> fetchProfile(ServiceSession& session) {
    ProfileReply outcome;
    try {
        Response<UserAccount> reply = co_await UserApi(session.apiClient()).getProfile();
        outcome.reply = std::move(reply);
    } catch (...) {
        outcome.error = currentErrorText();
    }
    co_return outcome;
}

// A new token becomes the session's and the client's (dropping what another account cached);
// then the profile that completes the session is asked for.
QCoro::Task<ProfileReply> takeTokenAndFetchProfile(ServiceSession& session,
                                                   EndpointServices& services, std::string token) {
    // The order matters: the client takes its token from the session, so the session is set first,
    // and the profile request can only go out for the new account once the client has been synced.
    session.setToken(std::move(token));
    session.syncClientToken();
    services.dropCachesOnAccountChange();
    ProfileReply profile = co_await fetchProfile(session);
    co_return profile;
}

// Callers dereference reply and data without further tests once this holds, so all three
// conditions are needed.
bool hasUser(const ProfileReply& profile) {
    return profile.reply && profile.reply->code == 0 && profile.reply->data.has_value();
}

// The profile's user becomes the session's: user and device id set, saved, then published.
QCoro::Task<> adoptUser(ServiceSession& session, UserAccount account) {
    // One shared object serves both the session and the observers, so neither may change it in
    // place without the other seeing the change.
    auto user = std::make_shared<Json>(account.toJson());
    session.setCurrentUser(user);
    // An account without a device clears the id, so that the device id of an earlier account is
    // not carried over into this session.
    session.setCurrentDeviceId(account.device ? std::optional<std::string>(account.device->id)
                                              : std::nullopt);
    // Saving comes before publishing, so whoever reacts to the new user finds the session already
    // stored. If the save throws, nothing is published.
    co_await session.saveSession();
    session.publishUser(std::move(user));
}

// A session that could not be completed goes from memory, from the client and from storage.
QCoro::Task<> dropSession(ServiceSession& session) {
    // The token is cleared before the client is synced; the other way round the client would keep
    // sending the old one.
    session.setToken(std::nullopt);
    session.setCurrentDeviceId(std::nullopt);
    session.syncClientToken();
    co_await session.clearLocalSession();
}

// A deletion the service confirmed ends the session here too, locally: the account and its
// sessions are gone, so there is no device left to revoke.
QCoro::Task<ResultMap> deletionAnswer(EndpointServices& services,
                                      QCoro::Task<Response<Json>> request) {
    // The caller passes the request as a task that has not been awaited, so an error raised while
    // it runs surfaces at the co_await inside this try and becomes a 500 answer. Both deletion
    // operations share that handling.
    try {
        Response<Json> reply = co_await std::move(request);
        // Without the service's confirmation the account still exists, so the session stays
        // untouched and the user remains signed in.
        if (reply.code != 0)
            co_return resultMap(reply.code, orDefault(reply.message, "Account deletion failed"),
                                Json());
        // The argument true makes logout skip both the reading of storage and the device removal.
        // Its own answer is dropped, since the caller wants the result of the deletion.
        co_await services.logout(true);
        co_return resultMap(0, "Account deleted successfully", reply.data ? *reply.data : Json());
    } catch (...) {
        co_return resultMap(500, "Account deletion error: " + currentErrorText(), Json());
    }
}

Json descriptorOrEmpty(const std::optional<Json>& descriptor) {
    return descriptor ? *descriptor : Json::object();
}

} // namespace

// --- sign-in and registration ------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::login(std::string identifier, std::string password) {
    // The guard lives in the coroutine's frame, so the count stays raised across every co_await
    // below, not just up to the first one.
    const AuthInProgress running(session_.authInProgress());
    try {
        // Only the identifier is trimmed; the password goes out exactly as typed, because blanks
        // may belong to it. An "@" decides the kind: " a@b " is sent as email "a@b", " guest7 " as
        // username "guest7". The other one stays unset.
        const std::string trimmedId = platform::trimmed(identifier);
        std::optional<std::string> email, username;
        if (trimmedId.find('@') != std::string::npos)
            email = trimmedId;
        else
            username = trimmedId;
        Response<AuthResult> reply = co_await AuthApi(session_.apiClient())
                                         .login(sessionDeviceDescriptor, email, username, password);
        if (reply.code != 0 || !reply.data)
            co_return resultMap(reply.code, orDefault(reply.message, "Login failed"), Json());

        ProfileReply profile =
            co_await takeTokenAndFetchProfile(session_, *this, reply.data->token);
        // There are three outcomes from here: a user was given and is adopted, the service
        // answered without one, or the request threw. The last two leave no user set, and both
        // report a failure.
        if (hasUser(profile)) {
            co_await adoptUser(session_, *profile.reply->data);
            co_return resultMap(0, "Login successful", tokenAndUser(session_));
        }
        if (profile.reply) // the token stays held in memory only; no user is set
            co_return profileFailure(*profile.reply, "Failed to retrieve user profile after login");

        // The profile request itself failed: keep a usable token for the next start.
        const std::optional<std::string> token = session_.token();
        // A token can only be kept for later when there is somewhere to store it. Without
        // preferences the half-made session is dropped entirely.
        if (token && session_.preferences()) {
            session_.storeToken(*token, true);
        } else {
            co_await dropSession(session_);
        }
        // Sent whether the token was stored or dropped: the user is not signed in now, even if the
        // next start can go on from the stored token.
        co_return resultMap(500, "Failed to retrieve user profile after login", Json());
    } catch (...) {
        co_return resultMap(500, "Login error: " + currentErrorText(), Json());
    }
}

QCoro::Task<ResultMap> EndpointServices::registerAccount(std::optional<std::string> email,
                                                         std::optional<std::string> password,
                                                         std::optional<std::string> username,
                                                         std::optional<std::string> code,
                                                         std::optional<std::string> referrer) {
    const AuthInProgress running(session_.authInProgress());
    try {
        // The username wins when both are given, so the service gets one identifier only.
        if (username)
            email.reset();
        Response<AuthResult> reply = co_await AuthApi(session_.apiClient())
                                         .registerAccount(sessionDeviceDescriptor, email, username,
                                                          password, code, referrer);
        // Without a code this 401 is the normal first step, and code 0 tells the caller to ask the
        // user for the code. If a code was sent, the same 401 is a real failure and falls through
        // to the next test.
        if (reply.code == 401 && !code && lowerContains(reply.message, "verification required"))
            co_return resultMap(0, "Verification code sent", Json());
        // The empty-token test runs before takeTokenAndFetchProfile, so a blank token can never
        // replace what the session holds.
        if (reply.code != 0 || !reply.data || reply.data->token.empty())
            co_return resultMap(reply.code, orDefault(reply.message, "Registration failed"),
                                Json());

        ProfileReply profile =
            co_await takeTokenAndFetchProfile(session_, *this, reply.data->token);
        if (hasUser(profile)) {
            co_await adoptUser(session_, *profile.reply->data);
            co_return resultMap(0, "Registration successful", tokenAndUser(session_));
        }
        // Stricter than login, which keeps the token in memory here: a registration whose profile
        // has no user takes it back from both the session and the client.
        if (profile.reply) {
            session_.setToken(std::nullopt);
            session_.syncClientToken();
            co_return profileFailure(*profile.reply, "Failed to retrieve user profile");
        }
        co_await dropSession(session_);
        co_return resultMap(500, "Failed to retrieve user profile after registration", Json());
    } catch (...) {
        co_return resultMap(500, "Registration error: " + currentErrorText(), Json());
    }
}

QCoro::Task<ResultMap> EndpointServices::registerGuest() {
    try {
        // Tested before any request, so no guest account is created on the service for someone who
        // already has a session. The count covers a sign-in that has started but has no token yet.
        if (session_.token() || session_.authInProgress() > 0)
            co_return guardedAnswer(session_, "Session already exists or is being established");
        Response<AuthResult> reply = co_await AuthApi(session_.apiClient())
                                         .registerGuest(descriptorOrEmpty(sessionDeviceDescriptor));
        // The same test again, because a sign-in may have begun or finished while the request was
        // awaited. It comes before the reply is looked at, so the guest token never overwrites the
        // real session's token.
        if (session_.token() || session_.authInProgress() > 0)
            co_return guardedAnswer(session_, "Session established during guest registration");
        if (reply.code != 0 || !reply.data)
            co_return resultMap(reply.code, orDefault(reply.message, "Guest registration failed"),
                                Json());

        // Kept aside so that the session's token can be compared with it after the next await.
        const std::string guestToken = reply.data->token;
        ProfileReply profile = co_await takeTokenAndFetchProfile(session_, *this, guestToken);
        // Third check, after the profile request. If the guest token "G" was replaced by "A", or
        // was cleared (no token also compares unequal), the session is no longer this operation's.
        // Going on would adopt the guest user over the real one, or let dropSession below wipe a
        // session that someone else set up.
        if (session_.token() != guestToken || session_.authInProgress() > 0)
            co_return guardedAnswer(session_, "Session replaced during guest bootstrap");
        if (hasUser(profile)) {
            co_await adoptUser(session_, *profile.reply->data);
            platform::log::warn(platform::log::apiService(), "Guest account created successfully");
            co_return resultMap(0, "Guest account created", tokenAndUser(session_));
        }
        if (profile.reply) // the guest token stays held in memory only
            co_return profileFailure(*profile.reply,
                                     "Failed to retrieve user profile after guest registration");
        platform::log::warn(platform::log::apiService(),
                            "Failed to get profile after guest registration: ", profile.error);
        // Reached only when the profile request threw. The check above has shown that the token is
        // still the guest's own, so nothing else is lost here.
        co_await dropSession(session_);
        co_return resultMap(500, "Failed to retrieve user profile after guest registration",
                            Json());
    } catch (...) {
        // The text is read once inside the handler, where the exception is still current, and then
        // serves both the log and the answer.
        const std::string error = currentErrorText();
        platform::log::warn(platform::log::apiService(), "Guest registration error: ", error);
        co_return resultMap(500, "Guest registration error: " + error, Json());
    }
}

// --- password reset ----------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::sendPasswordResetCode(Json descriptor, std::string email,
                                                               std::string newPassword) {
    try {
        Response<Json> reply = co_await AuthApi(session_.apiClient())
                                   .requestResetCode(std::move(descriptor), email, newPassword);
        // Nothing in the session changes at this step; the answer only tells the caller whether to
        // ask for the code.
        co_return codeRequestAnswer(reply);
    } catch (...) {
        co_return resultMap(500, "Failed to send verification code: " + currentErrorText(), Json());
    }
}

QCoro::Task<ResultMap> EndpointServices::resetPassword(Json descriptor, std::string email,
                                                       std::string newPassword, std::string code) {
    const AuthInProgress running(session_.authInProgress());
    try {
        Response<Json> reply = co_await AuthApi(session_.apiClient())
                                   .resetPassword(std::move(descriptor), email, newPassword, code);
        if (reply.code != 0 || !reply.data)
            co_return resultMap(reply.code, orDefault(reply.message, "Password reset failed"),
                                Json());
        // This refers into reply, which stays in the coroutine's frame until the end, so it
        // remains valid across the awaits below.
        const Json& data = *reply.data;
        const Json* token = data.is_object() && data.contains("token") ? &data["token"] : nullptr;
        // A reset without a usable token (missing, not a string, or empty) is still a success; it
        // just leaves the session as it was, and the user signs in separately.
        if (token && token->is_string() && !token->get<std::string>().empty()) {
            session_.setToken(token->get<std::string>());
            session_.syncClientToken();
            session_.storeToken(token->get<std::string>(), false);
            dropCachesOnAccountChange();
            // Taken from the reset answer and stored at once, so the device id is there even if
            // the profile cannot be read. When the profile does arrive, adoptUser sets the id
            // again from the profile's device.
            if (data.contains("id") && !data["id"].is_null()) {
                const std::string id = textForm(data["id"]);
                session_.setCurrentDeviceId(id);
                session_.storeDeviceId(id);
            }
            // The reset itself succeeded: a profile that cannot be read now is read later.
            ProfileReply profile = co_await fetchProfile(session_);
            if (hasUser(profile))
                co_await adoptUser(session_, *profile.reply->data);
        }
        // The service's data is returned whether or not the profile was read, so callers must look
        // at the session to learn whether a user is set.
        co_return resultMap(0, "Password reset successful", Json(data));
    } catch (...) {
        co_return resultMap(500, "Password reset error: " + currentErrorText(), Json());
    }
}

// --- account deletion --------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::sendAccountDeletionCode(Json descriptor, std::string email,
                                                                 std::string password) {
    try {
        // This is the email form of the request, with no username; deleteUsernameAccount sends the
        // opposite combination.
        Response<Json> reply =
            co_await AuthApi(session_.apiClient())
                .requestDeletionCode(std::move(descriptor), password, email, std::nullopt);
        co_return codeRequestAnswer(reply);
    } catch (...) {
        co_return resultMap(500, "Failed to send verification code: " + currentErrorText(), Json());
    }
}

QCoro::Task<ResultMap> EndpointServices::deleteAccount(Json descriptor, std::string email,
                                                       std::string password, std::string code) {
    // The code from sendAccountDeletionCode confirms the deletion here, and code 0 ends the local
    // session through deletionAnswer.
    ResultMap answer = co_await deletionAnswer(
        *this,
        AuthApi(session_.apiClient()).deleteAccount(std::move(descriptor), email, password, code));
    co_return answer;
}

QCoro::Task<ResultMap> EndpointServices::deleteUsernameAccount(Json descriptor,
                                                               std::string username,
                                                               std::string password) {
    // The same service call that only requests a code for an email account is taken as the
    // deletion itself here. Code 0 therefore ends the session, whereas in sendAccountDeletionCode
    // it leaves the session alone.
    ResultMap answer = co_await deletionAnswer(
        *this, AuthApi(session_.apiClient())
                   .requestDeletionCode(std::move(descriptor), password, std::nullopt, username));
    co_return answer;
}

// --- logout ------------------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::logout(bool localOnly) {
    // Reading storage first lets a token that is not yet in memory be used to revoke the server
    // session. A local-only logout revokes nothing and has no need of it.
    if (!localOnly) {
        try {
            co_await runSessionSteps(SessionSteps::loadAndSync);
        } catch (...) {
            // Storage that cannot be read leaves what is in memory; the sign-out goes on.
        }
    }
    // This computer's device: the descriptor's serial, else the session's device id.
    std::optional<std::string> ownDevice;
    // The serial is used only if the descriptor is an object with a non-null serial; testing in
    // this order keeps the lookup from touching a missing member.
    if (sessionDeviceDescriptor && sessionDeviceDescriptor->is_object() &&
        sessionDeviceDescriptor->contains("serial") &&
        !(*sessionDeviceDescriptor)["serial"].is_null())
        ownDevice = platform::trimmed(textForm((*sessionDeviceDescriptor)["serial"]));
    // A serial of blanks trims to an empty string and counts as missing. The id has to be read
    // here, before the session is cleared below.
    if (!ownDevice || ownDevice->empty())
        ownDevice = session_.currentDeviceId();

    // Starts as true, so a logout with nothing to revoke (local only, no device known, or no
    // token) is reported as a plain success.
    bool revoked = true;
    std::optional<std::string> reason;
    if (!localOnly && ownDevice && !ownDevice->empty() && session_.token()) {
        try {
            std::optional<Response<NoData>> reply = co_await platform::waitAtMost(
                session_.timers(), kRemoteLogoutLimit,
                DeviceApi(session_.apiClient()).removeDevice(*ownDevice));
            // Running out of time gives no reply; throwing sends it to the handler below, so a
            // timeout and a failed request end in the same answer.
            if (!reply)
                throw std::runtime_error("the device removal timed out");
            if (reply->code != 0) {
                revoked = false;
                // The trimmed copy only decides whether there is a message. A blank one leaves the
                // reason unset, and the final answer then uses its own wording.
                const std::string message = platform::trimmed(reply->message);
                if (!message.empty())
                    reason = reply->message;
            }
        } catch (...) {
            platform::log::warn(platform::log::apiService(), "Remote logout cleanup failed");
            revoked = false;
            reason = "Server session could not be revoked";
        }
    }

    // The local sign-out runs whatever the removal gave: a server that cannot be reached must not
    // keep the user signed in here. Memory is cleared before the await below, so code that runs
    // during it already sees a signed-out session.
    session_.setCurrentUser(nullptr);
    session_.setToken(std::nullopt);
    session_.setCurrentDeviceId(std::nullopt);
    session_.forgetRestoredSession();
    // Must follow the clearing of the token, since the client takes over whatever the session
    // holds at this moment.
    session_.syncClientToken();
    // Empty arrays rather than null, the same form that the change streams below send out.
    session_.cachedDevices() = Json::array();
    cachedOrders = Json::array();
    clearUserCaches();
    co_await clearLocalSession();
    // Observers are told last, when memory, client and storage are all cleared, so none of them
    // can react while the old account is still there.
    session_.publishUser(nullptr);
    session_.deviceListChanges().add(Json::array());
    orderListChanges_.add(Json::array());

    // Both answers carry code 0, because the local sign-out is done either way; only the message
    // shows that the server session may live on. A reason "device unknown" gives "Logged out
    // locally; device unknown".
    if (revoked)
        co_return resultMap(0, "Logout successful", Json());
    co_return resultMap(
        0, "Logged out locally; " + reason.value_or("server session could not be revoked"), Json());
}

QCoro::Task<> EndpointServices::clearLocalSession() {
    co_await session_.clearLocalSession();
}

} // namespace corvalin::api
