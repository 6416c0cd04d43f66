#pragma once

#include "platform/json.h"
#include "platform/timers.h"

#include <chrono>
#include <cstddef>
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
//
// Writes that belong together go out as one: inside a `Batch` the file is written once, when
// the outermost batch ends. A store with a coalescing delay (the shared one) writes bursts
// once after the delay and at exit; its setters then answer none and a failed write is logged.
//
// The file is read like every local file (regular, non-blocking, at most 8 MiB). One that
// does not parse, nests deeper than 64 levels or is too large is moved aside under a name of
// its own ("preferences.json.unreadable", then ".unreadable.1", ...) and the store starts
// empty; a pipe, device or folder in its place is only reported.
class PreferencesStore {
public:
    static constexpr std::size_t kMaxFileBytes = 8 << 20;
    static constexpr int kMaxDepth = 64;

    explicit PreferencesStore(std::filesystem::path file);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // Holds the writes made while it lives and writes the file once when the outermost ends.
    class Batch {
    public:
        explicit Batch(PreferencesStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PreferencesStore& store_;
    };

    // Writes bursts once, `delay` of `timers`' time after their first write (0: at once).
    void setCoalescingDelay(Timers& timers, std::chrono::milliseconds delay);
    // Writes what is still pending; none when nothing was pending or it was written.
    std::optional<std::string> flush();
    // How often the file was written (tests).
    int writeCount() const { return writeCount_; }

    // The shared store of this user, opened once at `defaultPreferencesPath()`.
    static PreferencesStore& shared();

    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;
    // A list of texts; none when absent or when the value is anything else.
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Each returns none when stored, else the error text (the in-memory value is kept).
    std::optional<std::string> setString(const std::string& key, const std::string& value);
    std::optional<std::string> setInt(const std::string& key, std::int64_t value);
    std::optional<std::string> setBool(const std::string& key, bool value);
    std::optional<std::string> setStringList(const std::string& key,
                                             const std::vector<std::string>& value);
    std::optional<std::string> remove(const std::string& key);
    // Removes every key of `keys` with one write.
    std::optional<std::string> removeAll(std::initializer_list<const char*> keys);

private:
    std::optional<std::string> put(const std::string& key, Json value);
    // Writes now, or marks the change for the batch or the coalescing timer.
    std::optional<std::string> persist();
    std::optional<std::string> writeFile();
    void load();
    void setAside(const char* why);

    std::filesystem::path path_;
    Json values_ = Json::object();
    int batchDepth_ = 0;
    bool dirty_ = false;
    int writeCount_ = 0;
    Timers* timers_ = nullptr;
    std::chrono::milliseconds coalescingDelay_{0};
    TimerHandle pendingFlush_;
};

// "$XDG_DATA_HOME/com.orvendel.corvalin" (default "~/.local/share/com.orvendel.corvalin").
std::filesystem::path appDataFolder();
// The preferences file in the app data folder.
std::filesystem::path defaultPreferencesPath();

} // namespace corvalin::platform
