#pragma once

// The failure of a call to one of the host's native plug-ins, with the plug-in's error code
// ("CHECK_FAILED", "INVALID_ARGS", ...) or "not_implemented" when nothing answered.

#include <engine/codec.h>

#include <stdexcept>
#include <string>

namespace corvalin::platform {

class PlatformCallError : public std::runtime_error {
public:
    PlatformCallError(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

inline constexpr const char* kNotImplemented = "not_implemented";
inline constexpr const char* kUnexpectedAnswer = "unexpected_answer";

// The success value of a call; throws PlatformCallError for an error or a missing handler.
const engine::Value& successValueOf(const engine::MethodResult& result, const std::string& method);

// The bool a call answered; throws PlatformCallError when it failed or answered no bool.
bool boolAnswerOf(const engine::MethodResult& result, const std::string& method);

} // namespace corvalin::platform
