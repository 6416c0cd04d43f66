#include "platform/platform_call_error.h"

namespace corvalin::platform {

const engine::Value& successValueOf(const engine::MethodResult& result, const std::string& method) {
    if (result.isError())
        throw PlatformCallError(result.errorInfo().code, result.errorInfo().message);
    if (result.isNotImplemented())
        throw PlatformCallError(kNotImplemented, method + " is not implemented by the host");
    return result.value();
}

bool boolAnswerOf(const engine::MethodResult& result, const std::string& method) {
    const auto answer = successValueOf(result, method).toBool();
    if (!answer)
        throw PlatformCallError(kUnexpectedAnswer, method + " answered no bool");
    return *answer;
}

} // namespace corvalin::platform
