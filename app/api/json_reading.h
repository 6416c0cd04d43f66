#pragma once

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::api {

// "text", "integer", "real", "boolean", "object", "array" or "null": for failure texts.
std::string kindName(const Json& value);

// The text form of any value: a text as it is, numbers in decimal, true and false as words,
// arrays and objects as JSON text.
std::string textForm(const Json& value);

// The member `key` of an object; none when `object` is not an object or the member is absent
// or null.
const Json* presentMember(const Json& object, std::string_view key);

// Throws backend::AppException unless `value` is an object.
const Json& requireObject(const Json& value, std::string_view what);

// Reads the members of one JSON object by the record rules: an absent or null member takes the
// caller's default, a member of another kind fails the decode (backend::AppException).
class MemberReader {
public:
    MemberReader(const Json& object, std::string_view record);

    // The member, or null when absent or JSON null.
    const Json* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }

    std::string text(std::string_view key, std::string fallback = {}) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    std::string textForm(std::string_view key, std::string fallback = {}) const;
    std::optional<std::string> optionalTextForm(std::string_view key) const;
    // A JSON integer (a number with a fraction fails).
    std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
    // A JSON integer of money in cents, range-checked (`api/money.h`): a figure beyond the
    // range fails the decode like a member of the wrong kind.
    std::int64_t money(std::string_view key, std::int64_t fallback = 0) const;
    // Any number, its fraction cut off.
    std::int64_t integerPart(std::string_view key, std::int64_t fallback = 0) const;
    std::optional<std::int64_t> optionalIntegerPart(std::string_view key) const;
    double real(std::string_view key, double fallback = 0) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    // The member when it is an object or array; none when absent or null; other kinds fail.
    const Json* object(std::string_view key) const;
    const Json* array(std::string_view key) const;

    [[noreturn]] void wrongKind(std::string_view key, std::string_view expected) const;
    [[noreturn]] void missing(std::string_view key) const;
    [[noreturn]] void outOfRange(std::string_view key) const;

private:
    const Json& object_;
    std::string record_;
};

// Integer part of a JSON number; backend::AppException for non-finite or out-of-range values.
std::int64_t integerPartOf(const Json& number, std::string_view what);
// A JSON integer as int64; backend::AppException for every other kind or an unsigned beyond int64.
std::int64_t integerOf(const Json& number, std::string_view what);

// Plain decimal digits with an optional sign; none for anything else or out of range.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// A JSON null for none, else the value.
Json optionalToJson(const std::optional<std::string>& value);

} // namespace corvalin::api
