#include "backend/cached_values.h"

#include "platform/logging.h"
#include "platform/preferences_store.h"

namespace corvalin::backend {

std::optional<Json> readCachedJson(const platform::PreferencesStore& preferences, const char* key,
                                   CachedShape shape) {
    const auto text = preferences.getString(key);
    if (!text || text->empty())
        return std::nullopt;
    Json value = readJson(*text);
    if (value.is_discarded())
        return std::nullopt;
    if (shape == CachedShape::Object)
        return value.is_object() ? std::optional<Json>(std::move(value)) : std::nullopt;
    if (!value.is_array())
        return std::nullopt;
    if (shape == CachedShape::ArrayOfObjects) {
        for (const auto& element : value) {
            if (!element.is_object())
                return std::nullopt;
        }
    }
    return value;
}

bool storeCachedJson(platform::PreferencesStore& preferences, const char* key, const Json& value) {
    const auto error =
        preferences.setString(key, value.dump(-1, ' ', false, Json::error_handler_t::replace));
    logCacheWriteFailure("Failed to store a cached value: ", error);
    return !error;
}

std::optional<std::string> readCachedText(const platform::PreferencesStore& preferences,
                                          const char* key) {
    auto value = preferences.getString(key);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

void logCacheWriteFailure(const char* what, const std::optional<std::string>& error) {
    if (error)
        platform::log::warn(platform::log::cacheStore(), what, *error);
}

std::optional<std::string> memberText(const Json& map, const char* member) {
    const auto it = map.find(member);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

} // namespace corvalin::backend
