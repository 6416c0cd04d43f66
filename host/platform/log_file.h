#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::host::platform {

// One open of a log file, closed when the object goes. Every write appends at the file's end,
// also when another process has written meanwhile.
class LogFile {
public:
    enum class Start { Truncated, AtEnd };

    // Opens (creating when missing) for appending; Truncated empties the file first.
    // `guarded` is for a process with administrator rights writing into a user's folder: the
    // file's own name must not be a symbolic link, and the file must be a regular file with a
    // single link owned by this process's user or by the owner of the folder holding it, so
    // a link planted by another user never makes us truncate or append to a file it names.
    static std::optional<LogFile> open(const std::string& path, Start start, bool guarded);

    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    std::optional<std::uint64_t> size() const;
    bool truncate();
    // Writes all bytes (in one call when the system allows); false when that failed.
    bool append(std::string_view bytes);

private:
    explicit LogFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

} // namespace corvalin::host::platform
