#include "platform/preferences_store.h"

#include "platform/logging.h"

#include "platform/atomic_file.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace corvalin::platform {

namespace {
constexpr const char* kAppFolderName = "com.orvendel.corvalin";
constexpr const char* kPreferencesFileName = "preferences.json";
} // namespace

namespace {
// $HOME, else the password database's home of this user (as the host finds it), so the
// preferences never land in a shared folder such as /tmp while a home is known.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/tmp";
}
} // namespace

std::filesystem::path appDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / kAppFolderName;
    }
    return std::filesystem::path(homeFolder()) / ".local" / "share" / kAppFolderName;
}

std::filesystem::path defaultPreferencesPath() {
    return appDataFolder() / kPreferencesFileName;
}

PreferencesStore::PreferencesStore(std::filesystem::path file) : path_(std::move(file)) {
    load();
}

PreferencesStore& PreferencesStore::shared() {
    static PreferencesStore store(defaultPreferencesPath());
    return store;
}

void PreferencesStore::load() {
    const auto text = readWholeFile(path_);
    if (!text)
        return; // no file yet: an empty store
    Json parsed = Json::parse(*text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep the unreadable file aside instead of overwriting it with the next write.
    std::error_code ec;
    const auto aside = path_.string() + ".unreadable";
    std::filesystem::rename(path_, aside, ec);
    log::warn(log::preferences(), "The preferences file could not be read; it was kept as ", aside,
              " and the app starts with default settings");
}

std::optional<std::string> PreferencesStore::getString(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> PreferencesStore::getInt(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

std::optional<bool> PreferencesStore::getBool(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

bool PreferencesStore::contains(const std::string& key) const {
    return values_.contains(key);
}

std::vector<std::string> PreferencesStore::keys() const {
    std::vector<std::string> all;
    for (const auto& item : values_.items())
        all.push_back(item.key());
    return all;
}

std::optional<std::string> PreferencesStore::setString(const std::string& key,
                                                       const std::string& value) {
    return put(key, value);
}

std::optional<std::string> PreferencesStore::setInt(const std::string& key, std::int64_t value) {
    return put(key, value);
}

std::optional<std::string> PreferencesStore::setBool(const std::string& key, bool value) {
    return put(key, value);
}

std::optional<std::string> PreferencesStore::remove(const std::string& key) {
    if (!values_.contains(key))
        return std::nullopt;
    values_.erase(key);
    return persist();
}

std::optional<std::string> PreferencesStore::removeAll(std::initializer_list<const char*> keys) {
    bool removed = false;
    for (const char* key : keys)
        removed = values_.erase(key) > 0 || removed;
    return removed ? persist() : std::nullopt;
}

std::optional<std::string> PreferencesStore::put(const std::string& key, Json value) {
    values_[key] = std::move(value);
    return persist();
}

std::optional<std::string> PreferencesStore::persist() {
    // Texts from outside may hold invalid UTF-8; store them with replacement characters
    // rather than failing the write.
    const std::string text = values_.dump(1, ' ', false, Json::error_handler_t::replace);
    auto error = writeFileAtomically(path_, text, 0600);
    if (error)
        log::warn(log::preferences(), "Failed to write preferences: ", *error);
    return error;
}

} // namespace corvalin::platform
