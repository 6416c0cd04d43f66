#pragma once

#include "backend/api_response.h"
#include "platform/json.h"
#include "platform/timers.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace corvalin::api {

// What every endpoint-service operation answers: an object with "code" (0 is success),
// "message" and, where the operation has one, "data"; some add "status", "guarded" or
// "servers". Callers read it with the accessors below.
using ResultMap = Json;

ResultMap resultMap(int code, std::string message);
ResultMap resultMap(int code, std::string message, Json data);

int resultCode(const ResultMap& result);
std::string resultMessage(const ResultMap& result);
// The "data" member; null when absent.
const Json& resultData(const ResultMap& result);
bool resultSucceeded(const ResultMap& result);

// The fixed texts of this layer.
inline constexpr const char* kRateLimitedUsingCache = "Rate limit exceeded. Using cached data.";
inline constexpr const char* kUsingCachedDataSuffix = ". Using cached data.";

// A reply counts as rate limited when its code is 429 or its message, lower-cased, contains
// "rate limit" (some gateways answer their own code with that text).
bool isRateLimitedReply(int code, const std::string& message);
template <typename T> bool isRateLimitedReply(const backend::ApiResponse<T>& reply) {
    return isRateLimitedReply(reply.code, reply.message);
}

// {code, message, data}: the envelope's code and message, the data through `toJson` (none
// stays null).
template <typename T>
ResultMap wrapServiceResult(const backend::ApiResponse<T>& reply,
                            const std::function<Json(const T&)>& toJson) {
    return resultMap(reply.code, reply.message, reply.data ? toJson(*reply.data) : Json());
}

// The text of the exception being handled, as the code-500 answers append it.
std::string currentErrorText();

// The one freshness stamp shared by all cached kinds: a successful fetch of any kind keeps
// every kind's cached answer usable for five minutes.
class ServiceCacheStamp {
public:
    static constexpr std::chrono::seconds kLifetime{300};

    explicit ServiceCacheStamp(platform::Timers& timers) : timers_(timers) {}

    // Less than five minutes old; a stamp in the future counts as fresh.
    bool isFresh() const;
    void stamp() { at_ = timers_.wallNow(); }
    void clear() { at_.reset(); }
    const std::optional<std::chrono::system_clock::time_point>& at() const { return at_; }

private:
    platform::Timers& timers_;
    std::optional<std::chrono::system_clock::time_point> at_;
};

} // namespace corvalin::api
