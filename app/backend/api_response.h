#pragma once

#include "platform/json.h"

#include <any>
#include <optional>
#include <sstream>
#include <string>

namespace corvalin::backend {

// The response envelope: the body's "code" (0 is success) or a local code (401, 408, -1,
// 500), its "message", and its "data" converted to T. It carries no HTTP status.
template <typename T> struct ApiResponse {
    int code = 0;
    std::string message;
    std::optional<T> data;

    bool isSuccess() const { return code == 0; }
    bool isRateLimited() const { return code == 429; }
    bool isUnauthorized() const { return code == 401; }

    // "ApiResponse(code: <code>, message: <message>, data: <data>)"
    std::string toString() const {
        std::ostringstream out;
        out << "ApiResponse(code: " << code << ", message: " << message << ", data: ";
        if (!data) {
            out << "null";
        } else if constexpr (std::is_same_v<T, Json>) {
            out << data->dump();
        } else if constexpr (requires(std::ostream & o, const T& v) { o << v; }) {
            out << *data;
        } else {
            out << "<value>";
        }
        out << ")";
        return out.str();
    }
};

// The envelope before its data is given its final type (used by response hooks).
using ErasedResponse = ApiResponse<std::any>;

// Optional out-record of one request: filled only when the request itself got an HTTP answer.
struct ResponseCapture {
    std::optional<int> status;
    std::optional<Json> body; // the decoded body, once it decoded to a JSON object
};

} // namespace corvalin::backend
