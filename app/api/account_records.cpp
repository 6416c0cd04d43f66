#include "api/account_records.h"

#include "backend/api_errors.h"

namespace corvalin::api {
namespace {

// Strict time member: absent or null gives the current local time.
ServiceTime strictTime(const MemberReader& reader, std::string_view key) {
    const auto text = reader.optionalText(key);
    return text ? parseTimeStrict(*text) : localNow();
}

void putWhenGiven(Json& json, const char* key, const std::optional<std::string>& value) {
    if (value)
        json[key] = *value;
}

void putDevice(Json& json, const DeviceDescriptor& device) {
    json["name"] = device.name;
    json["serial"] = device.serial;
    json["system"] = device.system;
}

std::optional<std::int64_t> readDeviceLimit(const MemberReader& reader) {
    const Json* value = reader.find("device_limit");
    std::optional<std::int64_t> limit;
    if (value && value->is_number()) {
        // A limit beyond any integer is no usable limit rather than a broken answer.
        try {
            limit = integerPartOf(*value, "DeviceList member \"device_limit\"");
        } catch (const backend::AppException&) {
            limit = std::nullopt;
        }
    } else {
        limit = parseDecimalInteger(value ? textForm(*value) : std::string());
    }
    if (limit && *limit < 1)
        return std::nullopt;
    return limit;
}

} // namespace

AccountDevice AccountDevice::fromJson(const Json& json) {
    const MemberReader r(json, "AccountDevice");
    return AccountDevice{r.textForm("id"),           r.text("name"),
                         r.text("serial"),           r.text("system"),
                         r.text("status"),           r.text("address"),
                         r.text("user_id"),          strictTime(r, "created_at"),
                         strictTime(r, "updated_at")};
}

Json AccountDevice::toJson() const {
    return Json{{"id", id},
                {"name", name},
                {"serial", serial},
                {"system", system},
                {"status", status},
                {"address", address},
                {"user_id", userId},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

UserAccount UserAccount::fromJson(const Json& json) {
    const MemberReader r(json, "UserAccount");
    UserAccount user;
    user.id = r.textForm("id");
    user.email = r.text("email");
    user.username = r.optionalText("username");
    user.code = r.optionalText("code");
    user.status = r.text("status", "active");
    user.role = r.optionalText("role");
    if (const Json* device = r.object("device"))
        user.device = AccountDevice::fromJson(*device);
    user.createdAt = strictTime(r, "created_at");
    user.updatedAt = strictTime(r, "updated_at");
    return user;
}

Json UserAccount::toJson() const {
    Json json{{"id", id}, {"email", email}};
    putWhenGiven(json, "username", username);
    putWhenGiven(json, "code", code);
    json["status"] = status;
    putWhenGiven(json, "role", role);
    if (device)
        json["device"] = device->toJson();
    json["created_at"] = writeTime(createdAt);
    json["updated_at"] = writeTime(updatedAt);
    return json;
}

Device Device::fromJson(const Json& json) {
    const MemberReader r(json, "Device");
    return Device{r.textForm("id"),
                  r.textForm("user_id"),
                  r.text("name"),
                  r.text("serial"),
                  r.text("system"),
                  parseServerTime(r.optionalTextForm("created_at")),
                  parseServerTime(r.optionalTextForm("updated_at"))};
}

Json Device::toJson() const {
    return Json{{"id", id},
                {"user_id", userId},
                {"name", name},
                {"serial", serial},
                {"system", system},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

DeviceList DeviceList::fromJson(const Json& json) {
    DeviceList list;
    if (json.is_array()) {
        for (const Json& entry : json)
            list.devices.push_back(Device::fromJson(entry));
        return list;
    }
    if (!json.is_object())
        return list;
    const MemberReader r(json, "DeviceList");
    if (const Json* devices = r.array("devices")) {
        for (const Json& entry : *devices)
            list.devices.push_back(Device::fromJson(entry));
    }
    list.limit = readDeviceLimit(r);
    if (r.has("total"))
        r.integer("total");
    return list;
}

AuthResult AuthResult::fromJson(const Json& json) {
    const MemberReader r(json, "AuthResult");
    return AuthResult{r.textForm("id"), r.text("token")};
}

Json AuthResult::toJson() const {
    return Json{{"id", id}, {"token", token}};
}

Json LoginRequest::toJson() const {
    Json json = Json::object();
    putWhenGiven(json, "email", email);
    putWhenGiven(json, "username", username);
    json["password"] = optionalToJson(password);
    putDevice(json, device);
    return json;
}

Json RegisterRequest::toJson() const {
    Json json = Json::object();
    putWhenGiven(json, "email", email);
    putWhenGiven(json, "username", username);
    putWhenGiven(json, "password", password);
    putDevice(json, device);
    putWhenGiven(json, "code", code);
    putWhenGiven(json, "referrer", referrer);
    return json;
}

Json PasswordResetRequest::toJson() const {
    Json json = Json::object();
    json["email"] = optionalToJson(email);
    json["password"] = optionalToJson(password);
    putDevice(json, device);
    putWhenGiven(json, "code", code);
    return json;
}

Json AccountDeletionRequest::toJson() const {
    Json json = Json::object();
    putWhenGiven(json, "email", email);
    putWhenGiven(json, "username", username);
    json["password"] = optionalToJson(password);
    putDevice(json, device);
    putWhenGiven(json, "code", code);
    return json;
}

DeviceDescriptor deviceDescriptorFromMap(const Json& descriptor) {
    const MemberReader r(descriptor, "device descriptor");
    return DeviceDescriptor{r.text("name"), r.text("serial"), r.text("system")};
}

} // namespace corvalin::api
