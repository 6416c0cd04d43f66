#include "community/map_values.h"

namespace corvalin::community {

std::int64_t integerOr(const Json& map, const char* key, std::int64_t fallback) {
    if (!map.is_object())
        return fallback;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number())
        return fallback;
    return found->is_number_integer() ? found->get<std::int64_t>()
                                      : static_cast<std::int64_t>(found->get<double>());
}

} // namespace corvalin::community
