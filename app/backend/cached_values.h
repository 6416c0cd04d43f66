#pragma once

// How the cache parts keep their values under preference keys: JSON values as their JSON
// text, read back only when they have the expected shape; failed writes are logged.

#include "platform/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
}

namespace corvalin::backend {

enum class CachedShape { Object, Array, ArrayOfObjects };

// The value under `key` when it is JSON of `shape`; none otherwise.
std::optional<Json> readCachedJson(const platform::PreferencesStore& preferences, const char* key,
                                   CachedShape shape);
// Stores `value` under `key`; false (and a log line) when the write failed.
bool storeCachedJson(platform::PreferencesStore& preferences, const char* key, const Json& value);
// The text under `key`, none when absent or empty.
std::optional<std::string> readCachedText(const platform::PreferencesStore& preferences,
                                          const char* key);
void logCacheWriteFailure(const char* what, const std::optional<std::string>& error);

// A member as text: texts as they are, other values (numbers) in their JSON form.
std::optional<std::string> memberText(const Json& map, const char* member);

inline std::int64_t toEpochMillis(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace corvalin::backend
