// Accounts: sign-in, registration (e-mail with a code, user name, guest), password reset,
// deletion, the profile and the device list.
#include "route_context.h"

#include "crypto_util.h"
#include "json_access.h"

#include <algorithm>
#include <cctype>

namespace standin {
namespace {
using namespace std::chrono;

constexpr int kCodeMinutes = 10;
constexpr int kCodeAttempts = 5;

std::int64_t nowSeconds() {
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void checkEmail(const std::string& email) {
    const auto at = email.find('@');
    if (email.size() > 254 || at == std::string::npos || at == 0 ||
        email.find('.', at) == std::string::npos || email.find(' ') != std::string::npos) {
        throw ServiceFailure(400, "Invalid e-mail address");
    }
}

void checkPassword(const std::string& password) {
    if (password.size() < 6 || password.size() > 128) {
        throw ServiceFailure(400, "The password must have 6 to 128 characters");
    }
}

void checkUsername(const std::string& username) {
    const bool wellFormed = username.size() >= 3 && username.size() <= 32 &&
                            std::all_of(username.begin(), username.end(), [](unsigned char c) {
                                return std::isalnum(c) || c == '_' || c == '.' || c == '-';
                            });
    if (!wellFormed) {
        throw ServiceFailure(400,
                             "The user name must have 3 to 32 letters, digits, '_', '.' or '-'");
    }
}

void setPassword(Json& user, const std::string& password) {
    const std::string salt = randomHex(16);
    user["salt"] = salt;
    user["password_hash"] = passwordHash(password, salt);
}

bool passwordMatches(const Json& user, const std::string& password) {
    const std::string stored = textMember(user, "password_hash");
    return !stored.empty() && sameSecret(stored, passwordHash(password, textMember(user, "salt")));
}

// Sends ("mails") a verification code: kept hashed in the state, readable on the control endpoint.
void sendCode(RouteContext& context, const std::string& purpose, const std::string& recipient) {
    const std::string code = randomDigits(6);
    Json pending = Json::object();
    pending["hash"] = sha256Hex(code);
    pending["expires_s"] = nowSeconds() + kCodeMinutes * 60;
    pending["attempts"] = 0;
    context.state.pendingCodes()[purpose + ":" + recipient] = std::move(pending);
    context.control.recordCode(recipient, purpose, code);
    context.changed = true;
}

// Consumes a code; a wrong one counts against a small number of attempts.
void verifyCode(RouteContext& context, const std::string& purpose, const std::string& recipient,
                const std::string& code) {
    Json& codes = context.state.pendingCodes();
    const auto it = codes.find(purpose + ":" + recipient);
    const bool known = it != codes.end() && intMember(*it, "expires_s") > nowSeconds() &&
                       intMember(*it, "attempts") < kCodeAttempts;
    if (known && sameSecret(textMember(*it, "hash"), sha256Hex(code))) {
        codes.erase(it);
        context.changed = true;
        return;
    }
    if (it != codes.end())
        (*it)["attempts"] = intMember(*it, "attempts") + 1;
    context.changed = true;
    throw ServiceFailure(400, "Invalid or expired verification code");
}

Json deviceJson(const Json& user, const Json& device) {
    Json json = Json::object();
    json["id"] = intMember(device, "id");
    json["user_id"] = std::to_string(intMember(user, "id"));
    json["name"] = textMember(device, "name");
    json["serial"] = textMember(device, "serial");
    json["system"] = textMember(device, "system");
    json["created_at"] = textMember(device, "created_at");
    json["updated_at"] = textMember(device, "updated_at");
    return json;
}

// The device a sign-in comes from, found by serial or added within the account's limit.
std::string bindDevice(RouteContext& context, Json& user) {
    const BodyReader body = context.read();
    const std::string serial = body.text("serial").value_or("");
    Json& devices = user["devices"];
    if (!devices.is_array())
        devices = Json::array();
    const std::string now = serviceTimeNow();
    for (Json& device : devices) {
        if (textMember(device, "serial") == serial) {
            device["name"] = body.text("name").value_or(textMember(device, "name"));
            device["system"] = body.text("system").value_or(textMember(device, "system"));
            device["address"] = context.call.remote;
            device["updated_at"] = now;
            return std::to_string(intMember(device, "id"));
        }
    }
    if (static_cast<std::int64_t>(devices.size()) >= context.settings.deviceLimit) {
        throw ServiceFailure(403, "Device limit reached: remove a device to sign in here");
    }
    Json device = Json::object();
    device["id"] = context.state.nextId("device");
    device["name"] = body.text("name").value_or("");
    device["serial"] = serial;
    device["system"] = body.text("system").value_or("");
    device["address"] = context.call.remote;
    device["created_at"] = now;
    device["updated_at"] = now;
    devices.push_back(device);
    return std::to_string(intMember(device, "id"));
}

Json authResult(RouteContext& context, Json& user) {
    const std::string deviceId = bindDevice(context, user);
    Json result = Json::object();
    result["id"] = std::to_string(intMember(user, "id"));
    result["token"] = newSessionToken(context, intMember(user, "id"), deviceId);
    return result;
}

Json& createUser(RouteContext& context) {
    const std::int64_t id = context.state.nextId("user") + 1000;
    Json user = Json::object();
    user["id"] = id;
    user["code"] = randomHex(4);
    std::transform(user["code"].get_ref<std::string&>().begin(),
                   user["code"].get_ref<std::string&>().end(),
                   user["code"].get_ref<std::string&>().begin(),
                   [](unsigned char c) { return std::toupper(c); });
    user["status"] = "active";
    user["created_at"] = serviceTimeNow();
    user["updated_at"] = serviceTimeNow();
    Json& stored = context.state.users()[std::to_string(id)] = std::move(user);
    // New accounts start with a short trial so the demo can connect at once.
    extendMembership(stored, 3, false);
    membershipOf(stored)["trial"] = true;
    context.changed = true;
    return stored;
}

void applyReferrer(RouteContext& context, Json& user) {
    const auto referrer = context.read().text("referrer");
    if (!referrer || referrer->empty())
        return;
    const Json* referring = context.state.userByReferralCode(*referrer);
    if (!referring)
        throw ServiceFailure(400, "Unknown referral code");
    user["referrer_id"] = intMember(*referring, "id");
}

Reply login(RouteContext& context) {
    const BodyReader body = context.read();
    const auto email = body.text("email");
    const auto username = body.text("username");
    const std::string password = body.text("password").value_or("");
    Json* user = email      ? context.state.userByEmail(*email)
                 : username ? context.state.userByUsername(*username)
                            : nullptr;
    if (!user || !passwordMatches(*user, password)) {
        throw ServiceFailure(401, "Invalid account or password");
    }
    return success(authResult(context, *user), "Login successful");
}

Reply registerAccount(RouteContext& context) {
    const BodyReader body = context.read();
    const auto email = body.text("email");
    const auto username = body.text("username");
    const auto password = body.text("password");
    const auto code = body.text("code");

    if (!email && !username && !password) {
        Json& guest = createUser(context);
        guest["guest"] = true;
        // The profile's status tells the client it holds a temporary guest account.
        guest["status"] = "guest";
        return success(authResult(context, guest), "Guest account created");
    }
    checkPassword(password.value_or(""));
    if (username) {
        checkUsername(*username);
        if (context.state.userByUsername(*username))
            throw ServiceFailure(409, "User name already taken");
        Json& user = createUser(context);
        user["username"] = *username;
        setPassword(user, *password);
        applyReferrer(context, user);
        return success(authResult(context, user), "Registration successful");
    }
    const std::string address = email.value_or("");
    checkEmail(address);
    if (context.state.userByEmail(address))
        throw ServiceFailure(409, "E-mail already registered");
    if (!code || code->empty()) {
        sendCode(context, "register", address);
        throw ServiceFailure(401, "Verification required: a code was sent to your e-mail");
    }
    verifyCode(context, "register", address, *code);
    Json& user = createUser(context);
    user["email"] = address;
    setPassword(user, *password);
    applyReferrer(context, user);
    return success(authResult(context, user), "Registration successful");
}

void revokeSessions(RouteContext& context, std::int64_t userId, const std::string& deviceId = {}) {
    Json& sessions = context.state.sessions();
    for (auto it = sessions.begin(); it != sessions.end();) {
        const bool match = intMember(*it, "user") == userId &&
                           (deviceId.empty() || textMember(*it, "device") == deviceId);
        it = match ? sessions.erase(it) : std::next(it);
    }
    context.changed = true;
}

Reply resetPassword(RouteContext& context) {
    const BodyReader body = context.read();
    const std::string email = body.requiredText("email");
    const auto password = body.text("password");
    const auto code = body.text("code");
    Json* user = context.state.userByEmail(email);
    if (!code || code->empty()) {
        // The same answer whether or not the address is known, so it reveals no accounts.
        if (user)
            sendCode(context, "reset", email);
        throw ServiceFailure(401, "Verification required: a code was sent to your e-mail");
    }
    checkPassword(password.value_or(""));
    verifyCode(context, "reset", email, *code);
    if (!user)
        throw ServiceFailure(400, "Invalid or expired verification code");
    setPassword(*user, *password);
    revokeSessions(context, intMember(*user, "id"));
    // The answer names the session's device, which the client keeps as its device id.
    const std::string deviceId = bindDevice(context, *user);
    Json result = Json::object();
    result["token"] = newSessionToken(context, intMember(*user, "id"), deviceId);
    result["id"] = deviceId;
    return success(result, "Password reset");
}

Reply deleteAccount(RouteContext& context) {
    const BodyReader body = context.read();
    const auto email = body.text("email");
    const auto username = body.text("username");
    const std::string password = body.text("password").value_or("");
    const auto code = body.text("code");
    Json* user = email      ? context.state.userByEmail(*email)
                 : username ? context.state.userByUsername(*username)
                            : nullptr;
    if (!user || !passwordMatches(*user, password))
        throw ServiceFailure(401, "Invalid account or password");
    const std::int64_t id = intMember(*user, "id");
    if (!email) {
        context.state.removeUser(id);
        context.changed = true;
        return success(Json{{"deleted", true}}, "Account deleted");
    }
    if (!code || code->empty()) {
        sendCode(context, "delete", *email);
        throw ServiceFailure(401, "Verification required: a code was sent to your e-mail");
    }
    verifyCode(context, "delete", *email, *code);
    context.state.removeUser(id);
    context.changed = true;
    return success(Json{{"deleted", true}}, "Account deleted");
}

Reply profile(const ReadContext& context) {
    const Json& user = *context.user;
    Json json = Json::object();
    json["id"] = intMember(user, "id");
    json["uuid"] = "u-" + std::to_string(intMember(user, "id"));
    json["email"] = textMember(user, "email");
    if (user.contains("username"))
        json["username"] = textMember(user, "username");
    json["code"] = textMember(user, "code");
    json["status"] = textMember(user, "status", "active");
    if (user.contains("role"))
        json["role"] = textMember(user, "role");
    for (const Json& device : listOrEmpty(user, "devices")) {
        if (std::to_string(intMember(device, "id")) != context.deviceId)
            continue;
        Json own = deviceJson(user, device);
        own["status"] = "active";
        own["address"] = textMember(device, "address");
        json["device"] = std::move(own);
    }
    json["created_at"] = textMember(user, "created_at");
    json["updated_at"] = textMember(user, "updated_at");
    return success(json);
}

Reply listDevices(const ReadContext& context) {
    Json devices = Json::array();
    for (const Json& device : listOrEmpty(*context.user, "devices"))
        devices.push_back(deviceJson(*context.user, device));
    Json result = Json::object();
    result["total"] = devices.size();
    result["devices"] = std::move(devices);
    result["device_limit"] = context.settings.deviceLimit;
    return success(result);
}

// Removes a device by id or serial (sign-out sends the serial) and ends its sessions.
Reply removeDevice(RouteContext& context) {
    Json& devices = listMember(*context.user, "devices");
    const std::string& wanted = context.params.at(0);
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        const std::string id = std::to_string(intMember(*it, "id"));
        if (id != wanted && textMember(*it, "serial") != wanted)
            continue;
        devices.erase(it);
        revokeSessions(context, intMember(*context.user, "id"), id);
        return success(nullptr, "Device removed");
    }
    throw ServiceFailure(404, "Device not found");
}

} // namespace

void addAccountRoutes(std::vector<Route>& routes) {
    // {method, pattern, access, handler, fixed, readOnly}
    routes.push_back({"POST", "/auth/login", Access::open, login});
    routes.push_back({"POST", "/auth/register", Access::open, registerAccount});
    routes.push_back({"POST", "/auth/reset", Access::open, resetPassword});
    routes.push_back({"POST", "/auth/delete", Access::open, deleteAccount});
    routes.push_back({"POST", "/user", Access::session, profile, false, true});
    routes.push_back({"POST", "/device", Access::session, listDevices, false, true});
    routes.push_back({"DELETE", "/device/{id}", Access::session, removeDevice});
}

} // namespace standin
