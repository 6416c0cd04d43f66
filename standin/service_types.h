#pragma once

#include <corvalin/outside_json.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

using Json = nlohmann::ordered_json;

// One HTTP request as the service sees it, independent of the HTTP library.
struct Call {
    std::string method;                            // upper case
    std::string target;                            // the raw path, percent-encoded, without query
    std::multimap<std::string, std::string> query; // decoded query parameters
    std::map<std::string, std::string> headers;    // names in lower case
    std::string body;
    std::string remote; // the peer address

    std::string header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0}; // how long to hold the answer back (slow route)
    int code = 0;                       // the envelope's code, for the request log
    // Further response headers (name, value), such as "Location" or "ETag"; values are the
    // service's own, never a client's.
    std::vector<std::pair<std::string, std::string>> headers;
    bool dropConnection = false; // close the connection without any answer (a host that is down)
};

// The service's answer envelope: {"code", "message", "data"}.
Reply envelope(int status, int code, const std::string& message, const Json& data = nullptr);
inline Reply success(const Json& data, const std::string& message = "ok") {
    return envelope(200, 0, message, data);
}

// Thrown by a route to answer with an error envelope; the HTTP status mirrors the code.
class ServiceFailure : public std::runtime_error {
public:
    ServiceFailure(int status, int code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(code) {}
    ServiceFailure(int code, const std::string& message) : ServiceFailure(code, code, message) {}
    int status() const { return status_; }
    int code() const { return code_; }

private:
    int status_;
    int code_;
};

// Request bodies nest at most this deep; deeper ones are refused before they are parsed, so a
// small hostile body cannot exhaust the stack of the parser or of a later copy.
constexpr std::size_t kMaxRequestNesting = 32;
// Parses a request body; discarded (`is_discarded()`) when malformed or nested too deeply.
Json parseRequestJson(std::string_view json);

// Service times: UTC with a "Z", the form every record of the client accepts.
std::string serviceTime(std::chrono::system_clock::time_point when);
std::string serviceTimeNow();

} // namespace standin
