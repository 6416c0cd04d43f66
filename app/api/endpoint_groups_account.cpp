#include "api/endpoint_groups_account.h"

#include "api/endpoint_decoders.h"

namespace corvalin::api {
namespace {
DeviceDescriptor descriptorOf(const std::optional<Json>& descriptor) {
    return descriptor ? deviceDescriptorFromMap(*descriptor) : DeviceDescriptor{};
}
} // namespace

QCoro::Task<Response<UserAccount>> UserApi::getProfile(bool quick) {
    Operation op = postRead("/user", true);
    op.options.quick = quick;
    return perform<UserAccount>(client_, std::move(op), recordDecoder<UserAccount>());
}

QCoro::Task<Response<AuthResult>> AuthApi::login(std::optional<Json> descriptor,
                                                 std::optional<std::string> email,
                                                 std::optional<std::string> username,
                                                 std::string password) {
    return performBuilt<AuthResult>(
        client_,
        [=] {
            const LoginRequest request{email, username, password, descriptorOf(descriptor)};
            // A repeated sign-in only opens another session, so a lost answer may be asked again.
            Operation op = operation("POST", "/auth/login", false, request.toJson());
            op.options.repeatable = true;
            return op;
        },
        recordDecoder<AuthResult>());
}

QCoro::Task<Response<AuthResult>>
AuthApi::registerAccount(std::optional<Json> descriptor, std::optional<std::string> email,
                         std::optional<std::string> username, std::optional<std::string> password,
                         std::optional<std::string> code, std::optional<std::string> referrer) {
    return performBuilt<AuthResult>(
        client_,
        [=] {
            const RegisterRequest request{email, username, password, descriptorOf(descriptor),
                                          code,  referrer};
            Operation op = operation("POST", "/auth/register", false, request.toJson());
            op.options.retry = false;
            return op;
        },
        recordDecoder<AuthResult>());
}

QCoro::Task<Response<AuthResult>> AuthApi::registerGuest(Json descriptor) {
    return performBuilt<AuthResult>(
        client_,
        [=] {
            const RegisterRequest request{{}, {}, {}, deviceDescriptorFromMap(descriptor), {}, {}};
            return operation("POST", "/auth/register", false, request.toJson());
        },
        recordDecoder<AuthResult>());
}

QCoro::Task<Response<Json>> AuthApi::resetPassword(Json descriptor, std::string email,
                                                   std::string newPassword, std::string code) {
    return performBuilt<Json>(
        client_,
        [=] {
            const PasswordResetRequest request{email, newPassword,
                                               deviceDescriptorFromMap(descriptor), code};
            return operation("POST", "/auth/reset", false, request.toJson());
        },
        objectDecoder());
}

QCoro::Task<Response<Json>> AuthApi::requestResetCode(Json descriptor, std::string email,
                                                      std::string password) {
    return performBuilt<Json>(
        client_,
        [=] {
            const PasswordResetRequest request{email, password, deviceDescriptorFromMap(descriptor),
                                               std::nullopt};
            return operation("POST", "/auth/reset", false, request.toJson());
        },
        objectDecoder());
}

QCoro::Task<Response<Json>> AuthApi::requestDeletionCode(Json descriptor, std::string password,
                                                         std::optional<std::string> email,
                                                         std::optional<std::string> username) {
    return performBuilt<Json>(
        client_,
        [=] {
            const AccountDeletionRequest request{email, username, password,
                                                 deviceDescriptorFromMap(descriptor), std::nullopt};
            return operation("POST", "/auth/delete", false, request.toJson());
        },
        objectDecoder());
}

QCoro::Task<Response<Json>> AuthApi::deleteAccount(Json descriptor, std::string email,
                                                   std::string password, std::string code) {
    return performBuilt<Json>(
        client_,
        [=] {
            const AccountDeletionRequest request{email, std::nullopt, password,
                                                 deviceDescriptorFromMap(descriptor), code};
            return operation("POST", "/auth/delete", false, request.toJson());
        },
        objectDecoder());
}

QCoro::Task<Response<DeviceList>> DeviceApi::listDevices() {
    return perform<DeviceList>(client_, postRead("/device", true),
                               [](const Json& data) { return DeviceList::fromJson(data); });
}

QCoro::Task<Response<NoData>> DeviceApi::removeDevice(const std::string& id) {
    return performWithoutData(client_, operation("DELETE", pathWith("/device/", id), true));
}

} // namespace corvalin::api
