#include "api/json_reading.h"

#include "api/money.h"
#include "backend/api_errors.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvalin::api {

const Json* presentMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string kindName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return "text";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "real";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::object:
        return "object";
    case Json::value_t::array:
        return "array";
    default:
        return "null";
    }
}

std::string textForm(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw backend::AppException(std::string(what) + " must be an object, not " +
                                    kindName(value));
    }
    return value;
}

std::int64_t integerOf(const Json& number, std::string_view what) {
    if (number.is_number_integer() && !number.is_number_unsigned())
        return number.get<std::int64_t>();
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value);
        }
        throw backend::AppException(std::string(what) + " is out of range");
    }
    throw backend::AppException(std::string(what) + " must be an integer, not " + kindName(number));
}

std::int64_t integerPartOf(const Json& number, std::string_view what) {
    if (number.is_number_integer())
        return integerOf(number, what);
    if (!number.is_number_float()) {
        throw backend::AppException(std::string(what) + " must be a number, not " +
                                    kindName(number));
    }
    const double value = std::trunc(number.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        throw backend::AppException(std::string(what) + " is out of range");
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Json optionalToJson(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

MemberReader::MemberReader(const Json& object, std::string_view record)
    : object_(requireObject(object, record)), record_(record) {}

const Json* MemberReader::find(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

void MemberReader::wrongKind(std::string_view key, std::string_view expected) const {
    throw backend::AppException(record_ + " member \"" + std::string(key) + "\" must be " +
                                std::string(expected) + ", not " + kindName(*find(key)));
}

void MemberReader::missing(std::string_view key) const {
    throw backend::AppException(record_ + " is missing the member \"" + std::string(key) + "\"");
}

void MemberReader::outOfRange(std::string_view key) const {
    throw backend::AppException(record_ + " member \"" + std::string(key) + "\" is out of range");
}

std::string MemberReader::text(std::string_view key, std::string fallback) const {
    return optionalText(key).value_or(std::move(fallback));
}

std::optional<std::string> MemberReader::optionalText(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "a text");
    return value->get<std::string>();
}

std::string MemberReader::textForm(std::string_view key, std::string fallback) const {
    return optionalTextForm(key).value_or(std::move(fallback));
}

std::optional<std::string> MemberReader::optionalTextForm(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    return api::textForm(*value);
}

std::int64_t MemberReader::integer(std::string_view key, std::int64_t fallback) const {
    const Json* value = find(key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        wrongKind(key, "an integer");
    return integerOf(*value, record_ + " member \"" + std::string(key) + "\"");
}

std::int64_t MemberReader::money(std::string_view key, std::int64_t fallback) const {
    const Json* value = find(key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        wrongKind(key, "an integer");
    const auto cents = moneyCents(*value);
    if (!cents)
        outOfRange(key);
    return *cents;
}

std::int64_t MemberReader::integerPart(std::string_view key, std::int64_t fallback) const {
    return optionalIntegerPart(key).value_or(fallback);
}

std::optional<std::int64_t> MemberReader::optionalIntegerPart(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, "a number");
    return integerPartOf(*value, record_ + " member \"" + std::string(key) + "\"");
}

double MemberReader::real(std::string_view key, double fallback) const {
    const Json* value = find(key);
    if (!value)
        return fallback;
    if (!value->is_number())
        wrongKind(key, "a number");
    return value->get<double>();
}

bool MemberReader::boolean(std::string_view key, bool fallback) const {
    return optionalBoolean(key).value_or(fallback);
}

std::optional<bool> MemberReader::optionalBoolean(std::string_view key) const {
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongKind(key, "a boolean");
    return value->get<bool>();
}

const Json* MemberReader::object(std::string_view key) const {
    const Json* value = find(key);
    if (value && !value->is_object())
        wrongKind(key, "an object");
    return value;
}

const Json* MemberReader::array(std::string_view key) const {
    const Json* value = find(key);
    if (value && !value->is_array())
        wrongKind(key, "an array");
    return value;
}

} // namespace corvalin::api
