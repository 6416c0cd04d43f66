/*
 * Builds and reads the maps that service operations answer with, and holds the checks for rate
 * limits and cache age. The readers accept a malformed map and fall back to code 500, an empty
 * text or null data, so callers need not check its shape first.
 */
#include "api/service_result.h"

#include "backend/api_result.h"
#include "platform/ascii_text.h"

namespace corvalin::api {

ResultMap resultMap(int code, std::string message) {
    ResultMap map = Json::object();
    map["code"] = code;
    map["message"] = std::move(message);
    return map;
}

ResultMap resultMap(int code, std::string message, Json data) {
    ResultMap map = resultMap(code, std::move(message));
    map["data"] = std::move(data);
    return map;
}

int resultCode(const ResultMap& result) {
    if (!result.is_object())
        return 500;
    auto it = result.find("code");
    // A code sent as the text "0" is no integer, so it reads as 500 and not as success.
    if (it == result.end() || !it->is_number_integer())
        return 500;
    return it->get<int>();
}

std::string resultMessage(const ResultMap& result) {
    if (!result.is_object())
        return {};
    auto it = result.find("message");
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json& resultData(const ResultMap& result) {
    // Static because a reference to it is returned. Otherwise the reference leads into result, so
    // the caller must keep that map alive.
    static const Json null;
    if (!result.is_object())
        return null;
    auto it = result.find("data");
    return it == result.end() ? null : *it;
}

bool resultSucceeded(const ResultMap& result) {
    return resultCode(result) == 0;
}

bool isRateLimitedReply(int code, const std::string& message) {
    if (code == 429)
        return true;
    return platform::asciiLower(message).find("rate limit") != std::string::npos;
}

std::string currentErrorText() {
    // Meaningful only while an exception is being handled; elsewhere current_exception is null.
    return backend::errorText(std::current_exception());
}

bool ServiceCacheStamp::isFresh() const {
    if (!at_)
        return false;
    // An age of 299 seconds is fresh, one of exactly 300 is not.
    return timers_.wallNow() - *at_ < kLifetime;
}

} // namespace corvalin::api
