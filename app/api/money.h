#pragma once

// Money from the service, in whole cents. Each figure is range-checked once, where it is read
// (an answer's record, a cached copy, the service's rules): beyond ten trillion in the main
// currency it is no real price, balance or fee, and it is refused. Every figure the app holds
// is therefore far inside 64 bits, so that the differences, sums and rate products the screens
// work out cannot overflow.

#include "platform/json.h"

#include <cstdint>
#include <optional>

namespace corvalin::api {

inline constexpr std::int64_t kMaxMoneyCents = 1'000'000'000'000'000; // 10^13 in the currency

inline bool isMoneyInRange(std::int64_t cents) {
    return cents >= -kMaxMoneyCents && cents <= kMaxMoneyCents;
}

// Whole cents of a JSON number (halves away from zero) within the range; none for any other
// kind, a number that is not finite, or one out of range.
std::optional<std::int64_t> moneyCents(const Json& value);

} // namespace corvalin::api
