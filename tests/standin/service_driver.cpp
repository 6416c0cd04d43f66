#include "service_driver.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>

namespace standin_tests {

Json decodeConfig(const std::string& text) {
    std::string bytes(text.size(), '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    bytes.resize(static_cast<std::size_t>(std::max(size, 0)));
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back(); // padding
    return Json::parse(bytes, nullptr, false);
}

ServiceDriver::ServiceDriver(standin::ServiceOptions options)
    : service_(std::make_unique<standin::Service>(std::move(options))),
      roomId_(service_->roomId()) {}

standin::ServiceOptions ServiceDriver::defaultOptions() {
    standin::ServiceOptions options;
    options.settings.baseUrl = "https://127.0.0.1:9/v1";
    options.settings.publicKey = "cHVibGljLWtleQ==";
    options.ratePerSecond = 0;
    options.guardedRatePerSecond = 0;
    return options;
}

standin::Call ServiceDriver::clientCall(const std::string& method, const std::string& path) const {
    standin::Call call;
    call.method = method;
    call.target = "/v1" + path;
    call.remote = "127.0.0.1";
    call.headers = {{"content-type", "application/json"},
                    {"accept", "application/json"},
                    {"x-room-id", roomId_},
                    {"x-platform", "windows"},
                    {"x-route-mode", "smart"}};
    return call;
}

Answer ServiceDriver::raw(standin::Call call) {
    const standin::Reply reply = service_->handle(call);
    return Answer{reply.status, Json::parse(reply.body, nullptr, false)};
}

Answer ServiceDriver::call(const std::string& method, const std::string& path, const Json& body,
                           const std::string& token) {
    standin::Call request = clientCall(method, path);
    if (!body.is_null())
        request.body = body.dump();
    if (!token.empty())
        request.headers["authorization"] = "Bearer " + token;
    return raw(std::move(request));
}

std::string ServiceDriver::signUp(const std::string& email, const std::string& password,
                                  const std::string& serial) {
    Json body{{"email", email},
              {"password", password},
              {"name", "pc"},
              {"serial", serial},
              {"system", "linux"}};
    const Answer asked = call("POST", "/auth/register", body);
    EXPECT_EQ(asked.code(), 401) << asked.body.dump();
    const auto sent = service_->control().lastCode(email);
    if (!sent) {
        ADD_FAILURE() << "no code for " << email;
        return {};
    }
    body["code"] = (*sent)["code"];
    const Answer made = call("POST", "/auth/register", body);
    EXPECT_EQ(made.code(), 0) << made.body.dump();
    return made.code() == 0 ? made.data().at("token").get<std::string>() : std::string();
}

std::string ServiceDriver::signIn(const std::string& email, const std::string& password,
                                  const std::string& serial) {
    const Answer answer = call("POST", "/auth/login",
                               Json{{"email", email},
                                    {"password", password},
                                    {"name", "pc"},
                                    {"serial", serial},
                                    {"system", "linux"}});
    return answer.code() == 0 ? answer.data().at("token").get<std::string>() : std::string();
}

} // namespace standin_tests
