#include "service_types.h"

#include <ctime>

namespace standin {

Reply envelope(int status, int code, const std::string& message, const Json& data) {
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    body["data"] = data;
    // Paths and headers reach messages and the request log as raw bytes: never refuse to
    // answer because one of them is not UTF-8.
    return Reply{status,
                 body.dump(-1, ' ', false, Json::error_handler_t::replace),
                 "application/json",
                 {},
                 code};
}

bool nestsDeeperThan(std::string_view json, int limit) {
    int depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inText) {
            if (c == '\\')
                ++i; // the escaped character cannot end the text
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Json parseRequestJson(std::string_view json) {
    if (nestsDeeperThan(json, kMaxRequestNesting))
        return Json(Json::value_t::discarded);
    return Json::parse(json, nullptr, false);
}

std::string serviceTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string serviceTimeNow() {
    return serviceTime(std::chrono::system_clock::now());
}

} // namespace standin
