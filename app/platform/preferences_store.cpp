#include "platform/preferences_store.h"

#include "platform/logging.h"

#include "platform/atomic_file.h"
#include "platform/local_file.h"

#include <corvalin/set_aside.h>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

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

PreferencesStore::~PreferencesStore() {
    pendingFlush_.cancel();
    flush();
}

PreferencesStore& PreferencesStore::shared() {
    static PreferencesStore store(defaultPreferencesPath());
    static const bool coalescing = [] {
        // Bursts (a sign-out, a cache refresh) become one write; what is pending at exit
        // goes out when the application quits, or at the latest with this object.
        store.setCoalescingDelay(systemTimers(), std::chrono::milliseconds(200));
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { store.flush(); });
        }
        return true;
    }();
    (void)coalescing;
    return store;
}

void PreferencesStore::load() {
    const LocalFileRead file = readLocalFile(path_, {kMaxFileBytes, true});
    if (file.problem == LocalFileProblem::Missing)
        return; // no file yet: an empty store
    if (file.problem == LocalFileProblem::TooLarge)
        return setAside("is larger than 8 MiB");
    if (!file.content) {
        log::warn(log::preferences(), "The preferences file ", path_.string(), " ",
                  describeProblem(file.problem, kMaxFileBytes),
                  "; the app starts with default settings");
        return;
    }
    outside::JsonReading<Json> read =
        outside::readJsonText<Json>(*file.content, static_cast<std::size_t>(kMaxDepth));
    if (read.fault == outside::JsonFault::tooDeep)
        return setAside("nests too deeply");
    if (read.value.is_object()) {
        values_ = std::move(read.value);
        return;
    }
    setAside("could not be read");
}

// Keeps the unreadable file aside under a name no earlier rescued copy has, instead of
// overwriting it with the next write.
void PreferencesStore::setAside(const char* why) {
    const std::optional<std::string> aside = outside::setFileAside(path_.string());
    if (!aside) {
        log::warn(log::preferences(), "The preferences file ", why,
                  " and could not be moved aside; the app starts with default settings");
        return;
    }
    log::warn(log::preferences(), "The preferences file ", why, "; it was kept as ", *aside,
              " and the app starts with default settings");
}

std::optional<std::string> PreferencesStore::getString(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::vector<std::string>>
PreferencesStore::getStringList(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    for (const Json& entry : *it) {
        if (!entry.is_string())
            return std::nullopt;
        list.push_back(entry.get<std::string>());
    }
    return list;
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

std::optional<std::string> PreferencesStore::setStringList(const std::string& key,
                                                           const std::vector<std::string>& value) {
    return put(key, Json(value));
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
    dirty_ = true;
    if (batchDepth_ > 0)
        return std::nullopt;
    if (timers_ && coalescingDelay_.count() > 0) {
        if (!pendingFlush_.active())
            pendingFlush_ = timers_->schedule(coalescingDelay_, [this] { flush(); });
        return std::nullopt;
    }
    return writeFile();
}

std::optional<std::string> PreferencesStore::flush() {
    pendingFlush_.cancel();
    pendingFlush_ = {};
    return dirty_ ? writeFile() : std::nullopt;
}

std::optional<std::string> PreferencesStore::writeFile() {
    // Compact: an indented form grows with the square of the nesting depth. Texts from
    // outside may hold invalid UTF-8; they are stored with replacement characters rather
    // than failing the write.
    const std::string text = values_.dump(-1, ' ', false, Json::error_handler_t::replace);
    ++writeCount_;
    auto error = writeFileAtomically(path_, text, 0600);
    if (error) {
        log::warn(log::preferences(), "Failed to write preferences: ", *error);
        return error;
    }
    dirty_ = false;
    return std::nullopt;
}

void PreferencesStore::setCoalescingDelay(Timers& timers, std::chrono::milliseconds delay) {
    timers_ = &timers;
    coalescingDelay_ = delay;
}

PreferencesStore::Batch::Batch(PreferencesStore& store) : store_(store) {
    ++store_.batchDepth_;
}

PreferencesStore::Batch::~Batch() {
    if (--store_.batchDepth_ == 0 && store_.dirty_) {
        if (store_.timers_ && store_.coalescingDelay_.count() > 0) {
            store_.persist();
        } else {
            store_.writeFile();
        }
    }
}

} // namespace corvalin::platform
