#pragma once

#include <stdexcept>
#include <string>

namespace corvalin::api {

// A service answer that a record cannot be read from because a value has the wrong form
// (an unreadable time text, a malformed number text). The request routine answers such a
// failure with "Invalid response format from server".
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& text)
        : std::runtime_error("FormatException: " + text) {}
};

// Any other failure of a record decode: a member of the wrong kind, a required member missing.
// Its text carries the "Exception: " prefix of the app's own failures, so the request routine's
// "Unexpected error: " message reads like every other failure the app raises.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& text) : std::runtime_error("Exception: " + text) {}
};

} // namespace corvalin::api
