#pragma once

#include <stdexcept>
#include <string>

namespace corvalin::backend {

// A failure raised by the app's own code. Its text reads "Exception: " and the message,
// which is how it shows in envelopes ("Unexpected error: Exception: ...").
class AppException : public std::runtime_error {
public:
    explicit AppException(const std::string& message)
        : std::runtime_error("Exception: " + message), message_(message) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Data that does not have the expected format (a body that is not JSON, an unparsable time
// text in a record). The request routine answers it with code 500 "Invalid response format
// from server".
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const std::string& message)
        : std::runtime_error("FormatException: " + message) {}
};

// Use of an object in a state that does not allow it (a request before an API base is known).
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace corvalin::backend
