#include "community/map_values.h"

#include "api/json_reading.h"
#include "api/money.h"

namespace corvalin::community {
namespace {

const Json* numberMember(const Json& map, const char* key) {
    if (!map.is_object())
        return nullptr;
    const auto found = map.find(key);
    return found != map.end() && found->is_number() ? &*found : nullptr;
}

} // namespace

std::int64_t integerOr(const Json& map, const char* key, std::int64_t fallback) {
    const Json* number = numberMember(map, key);
    if (!number)
        return fallback;
    try {
        return api::integerPartOf(*number, key);
    } catch (const std::exception&) {
        return fallback; // beyond 64 bits
    }
}

std::int64_t moneyOr(const Json& map, const char* key, std::int64_t fallback) {
    const Json* number = numberMember(map, key);
    return number ? api::moneyCents(*number).value_or(fallback) : fallback;
}

} // namespace corvalin::community
