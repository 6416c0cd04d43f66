#pragma once

#include "service_types.h"

#include <cstdint>
#include <string>

namespace standin {

// Members of the service's own state, read with a fallback for absent, null or odd values.
inline std::int64_t intMember(const Json& object, const char* key, std::int64_t fallback = 0) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

inline std::string textMember(const Json& object, const char* key,
                              const std::string& fallback = {}) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline bool boolMember(const Json& object, const char* key, bool fallback = false) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The array under `key`, made empty first when it is absent or of another kind.
inline Json& listMember(Json& object, const char* key) {
    Json& list = object[key];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The array under `key`, or an empty one when it is absent or of another kind: the reading
// counterpart of listMember, which creates nothing.
inline const Json& listOrEmpty(const Json& object, const char* key) {
    static const Json kEmpty = Json::array();
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : kEmpty;
}

} // namespace standin
