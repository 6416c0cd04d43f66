#pragma once

#include "api/account_records.h"
#include "api/endpoint_operation.h"

#include <optional>
#include <string>

namespace corvalin::api {

// Each group is a thin object over the one API client: one method per REST call, returning the
// request routine's envelope unchanged. Creating one is cheap and has no side effect.
class EndpointGroup {
public:
    explicit EndpointGroup(backend::ApiClient& client) : client_(client) {}

protected:
    backend::ApiClient& client_;
};

class UserApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<UserAccount>> getProfile(bool quick = false);
};

// The device descriptor is the map {"name", "serial", "system"}; a member that is not a text
// fails the operation before anything is sent.
class AuthApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<AuthResult>> login(std::optional<Json> descriptor,
                                            std::optional<std::string> email,
                                            std::optional<std::string> username,
                                            std::string password);
    // Never retried: a repeated registration could make a second account or mail a second code.
    QCoro::Task<Response<AuthResult>>
    registerAccount(std::optional<Json> descriptor, std::optional<std::string> email,
                    std::optional<std::string> username, std::optional<std::string> password,
                    std::optional<std::string> code, std::optional<std::string> referrer);
    QCoro::Task<Response<AuthResult>> registerGuest(Json descriptor);
    QCoro::Task<Response<Json>> resetPassword(Json descriptor, std::string email,
                                              std::string newPassword, std::string code);
    QCoro::Task<Response<Json>> requestResetCode(Json descriptor, std::string email,
                                                 std::string password);
    QCoro::Task<Response<Json>> requestDeletionCode(Json descriptor, std::string password,
                                                    std::optional<std::string> email,
                                                    std::optional<std::string> username);
    QCoro::Task<Response<Json>> deleteAccount(Json descriptor, std::string email,
                                              std::string password, std::string code);
};

class DeviceApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<DeviceList>> listDevices();
    QCoro::Task<Response<NoData>> removeDevice(const std::string& id);
};

} // namespace corvalin::api
