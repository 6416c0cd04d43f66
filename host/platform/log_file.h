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

    // Opens (creating when missing, owner-only) for appending; Truncated empties the file
    // first. Whoever runs the program, the file's own name must not be a symbolic link, and
    // the file must be a regular file with a single link owned by this process's user or by
    // the owner of the folder holding it: a link planted by another user never makes us write
    // to a file it names (a process with administrator rights writes into a user's folder).
    static std::optional<LogFile> open(const std::string& path, Start start);

    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    std::optional<std::uint64_t> size() const;
    // Empties the file, but only one that this writer made as a log: empty, or starting with a
    // time-stamped entry or the rotation marker. False for any other file, which stays whole.
    bool truncate();
    // Writes all bytes (in one call when the system allows); false when that failed.
    bool append(std::string_view bytes);

private:
    explicit LogFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

} // namespace corvalin::host::platform
