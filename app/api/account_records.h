#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

// The device a session belongs to (member "device" of the user object).
struct AccountDevice {
    std::string id, name, serial, system, status, address, userId;
    ServiceTime createdAt, updatedAt;

    static AccountDevice fromJson(const Json& json);
    Json toJson() const;
};

// The signed-in user. The stored current user is this record's written form, so only the
// members named here survive a round trip.
struct UserAccount {
    std::string id;
    std::string email;
    std::optional<std::string> username;
    std::optional<std::string> code;
    std::string status = "active";
    // "admin" lets the notices screen offer the notice composer; the service checks it again.
    std::optional<std::string> role;
    std::optional<AccountDevice> device;
    ServiceTime createdAt, updatedAt;

    static UserAccount fromJson(const Json& json);
    Json toJson() const;
};

// One entry of the account's device list.
struct Device {
    std::string id, userId, name, serial, system;
    ServiceTime createdAt, updatedAt;

    static Device fromJson(const Json& json);
    Json toJson() const;
};

struct DeviceList {
    std::vector<Device> devices;
    std::optional<std::int64_t> limit;

    // Accepts any JSON kind: an array of devices, an object with "devices", else empty.
    static DeviceList fromJson(const Json& json);
};

struct AuthResult {
    std::string id;
    std::string token;

    static AuthResult fromJson(const Json& json);
    Json toJson() const;
};

// The three members that describe this computer to the service.
struct DeviceDescriptor {
    std::string name, serial, system;
};

struct LoginRequest {
    std::optional<std::string> email, username, password;
    DeviceDescriptor device;
    Json toJson() const;
};

struct RegisterRequest {
    std::optional<std::string> email, username, password;
    DeviceDescriptor device;
    std::optional<std::string> code, referrer;
    Json toJson() const;
};

struct PasswordResetRequest {
    std::optional<std::string> email, password;
    DeviceDescriptor device;
    std::optional<std::string> code;
    Json toJson() const;
};

struct AccountDeletionRequest {
    std::optional<std::string> email, username, password;
    DeviceDescriptor device;
    std::optional<std::string> code;
    Json toJson() const;
};

// Copies "name", "serial" and "system" from a descriptor map; absent or null members become
// empty texts, a member of another kind throws backend::AppException.
DeviceDescriptor deviceDescriptorFromMap(const Json& descriptor);

} // namespace corvalin::api
