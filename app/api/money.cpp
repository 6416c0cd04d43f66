#include "api/money.h"

#include <cmath>

namespace corvalin::api {

std::optional<std::int64_t> moneyCents(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto cents = value.get<std::uint64_t>();
        if (cents > static_cast<std::uint64_t>(kMaxMoneyCents))
            return std::nullopt;
        return static_cast<std::int64_t>(cents);
    }
    if (value.is_number_integer()) {
        const auto cents = value.get<std::int64_t>();
        return isMoneyInRange(cents) ? std::optional(cents) : std::nullopt;
    }
    if (!value.is_number())
        return std::nullopt;
    const double rounded = std::round(value.get<double>());
    // The comparison comes first: converting a double beyond 64 bits is undefined.
    if (!std::isfinite(rounded) || std::fabs(rounded) > static_cast<double>(kMaxMoneyCents))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

} // namespace corvalin::api
