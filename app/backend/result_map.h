#pragma once

#include "platform/json.h"

#include <string>

namespace corvalin::backend {

// What the session check and every endpoint-service operation answer: a JSON object with
// "code" (0 is success), "message" and "data"; some operations add members of their own.
using ResultMap = Json;

inline ResultMap makeResultMap(int code, std::string message, Json data = nullptr) {
    ResultMap result = Json::object();
    result["code"] = code;
    result["message"] = std::move(message);
    result["data"] = std::move(data);
    return result;
}

} // namespace corvalin::backend
