#pragma once

#include "service.h"

#include <memory>
#include <optional>
#include <string>

namespace standin_tests {

using standin::Json;

struct Answer {
    int status = 0;
    Json body;
    int code() const { return body.is_object() ? body.value("code", -999) : -999; }
    std::string message() const { return body.is_object() ? body.value("message", "") : ""; }
    const Json& data() const { return body.at("data"); }
};

// The JSON of an encoded tunnel configuration (base64 of UTF-8); discarded when it is none.
Json decodeConfig(const std::string& text);

// Drives a service in process: requests carry the client's headers unless told otherwise.
class ServiceDriver {
public:
    explicit ServiceDriver(standin::ServiceOptions options = defaultOptions());
    static standin::ServiceOptions defaultOptions();

    Answer call(const std::string& method, const std::string& path, const Json& body = nullptr,
                const std::string& token = {});
    Answer raw(standin::Call call);
    standin::Call clientCall(const std::string& method, const std::string& path) const;

    // Registers an e-mail account through the code the service "mailed"; returns its token.
    std::string signUp(const std::string& email, const std::string& password = "secret-1",
                       const std::string& serial = "serial-1");
    std::string signIn(const std::string& email, const std::string& password = "secret-1",
                       const std::string& serial = "serial-1");

    standin::Service& service() { return *service_; }

private:
    std::unique_ptr<standin::Service> service_;
    std::string roomId_;
};

} // namespace standin_tests
