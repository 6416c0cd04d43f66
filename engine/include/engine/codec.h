#pragma once

#include "engine/value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

using Message = std::vector<std::uint8_t>;

// Raised by every decoder on bytes that are not a well-formed message:
// truncation, unknown tag, sizes beyond the buffer, unhashable map keys, too deep nesting.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard codec: one tag byte per value, sizes as one byte below 254,
// else 254 + uint16 or 255 + uint32, little-endian, with the usual alignment of numbers.
// Encoding throws std::invalid_argument for what the other end would refuse: a map key that
// is a list or a map (not hashable there), or nesting deeper than kMaxDecodeDepth.
Message encodeValue(const Value& value);
Value decodeValue(std::span<const std::uint8_t> bytes); // throws DecodeError

// Deepest nesting the decoder accepts; anything deeper is a DecodeError, never a stack overflow.
inline constexpr int kMaxDecodeDepth = 256;

struct MethodCall {
    std::string method;
    Value argument;
};

struct MethodError {
    std::string code;
    std::string message;
    Value details;
};

// One reply of a method call: success with a value, an error, or not implemented
// (the empty reply, also what a channel without handler answers).
class MethodResult {
public:
    static MethodResult success(Value value = {}) {
        return MethodResult(Kind::Success, std::move(value), {});
    }
    static MethodResult error(std::string code, std::string message, Value details = {}) {
        return MethodResult(Kind::Error, {},
                            MethodError{std::move(code), std::move(message), std::move(details)});
    }
    static MethodResult notImplemented() { return MethodResult(Kind::NotImplemented, {}, {}); }

    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }
    const Value& value() const { return value_; }
    const MethodError& errorInfo() const { return error_; }

private:
    enum class Kind { Success, Error, NotImplemented };
    MethodResult(Kind kind, Value value, MethodError error)
        : kind_(kind), value_(std::move(value)), error_(std::move(error)) {}
    Kind kind_;
    Value value_;
    MethodError error_;
};

// The method codec over the standard codec.
Message encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes); // throws DecodeError
Message encodeSuccessEnvelope(const Value& value);
Message encodeErrorEnvelope(const MethodError& error);
// An empty or absent reply decodes as not implemented.
MethodResult decodeEnvelope(std::span<const std::uint8_t> bytes); // throws DecodeError
MethodResult decodeReply(const std::optional<Message>& reply);    // throws DecodeError

} // namespace engine
