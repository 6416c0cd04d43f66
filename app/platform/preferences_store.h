#pragma once

#include "platform/json.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {

// The app's typed key-value store (texts, integers, booleans), kept in one JSON object file
// per user. Reads come from the in-memory copy and never fail: a missing or unreadable file
// starts empty, and a value of another kind reads as absent. Each write or removal updates
// the copy at once and then replaces the file atomically (mode 0600), so a crash leaves the
// old or the new file and no write ever loses another key.
class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path file);

    // The shared store of this user, opened once at `defaultPreferencesPath()`.
    static PreferencesStore& shared();

    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;
    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Each returns none when stored, else the error text (the in-memory value is kept).
    std::optional<std::string> setString(const std::string& key, const std::string& value);
    std::optional<std::string> setInt(const std::string& key, std::int64_t value);
    std::optional<std::string> setBool(const std::string& key, bool value);
    std::optional<std::string> remove(const std::string& key);
    // Removes every key of `keys` with one write.
    std::optional<std::string> removeAll(std::initializer_list<const char*> keys);

private:
    std::optional<std::string> put(const std::string& key, Json value);
    std::optional<std::string> persist();
    void load();

    std::filesystem::path path_;
    Json values_ = Json::object();
};

// "$XDG_DATA_HOME/com.orvendel.corvalin" (default "~/.local/share/com.orvendel.corvalin").
std::filesystem::path appDataFolder();
// The preferences file in the app data folder.
std::filesystem::path defaultPreferencesPath();

} // namespace corvalin::platform
