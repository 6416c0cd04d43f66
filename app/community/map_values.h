#pragma once

// Reading the service's maps the way the referral screens do: a missing member, or one of
// another kind, reads as the fallback.

#include "platform/json.h"

#include <cstdint>

namespace corvalin::community {

// An integer member; a real number counts by its whole part, one beyond 64 bits as the
// fallback.
std::int64_t integerOr(const Json& map, const char* key, std::int64_t fallback);
// A money member in whole cents, range-checked like every money figure (`api/money.h`); out
// of range reads as the fallback.
std::int64_t moneyOr(const Json& map, const char* key, std::int64_t fallback);

} // namespace corvalin::community
