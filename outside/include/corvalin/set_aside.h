#pragma once

// A stored file that could not be read (malformed, nested too deeply, too large) is moved out
// of the way instead of being overwritten by the next write, so nothing in it is lost.

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <optional>
#include <string>

namespace corvalin::outside {

// Renames `path` to "<path>.unreadable", or ".unreadable.1", ".unreadable.2", ... when earlier
// rescued copies hold those names (none is ever replaced). The new name, or none when the file
// could not be moved.
inline std::optional<std::string> setFileAside(const std::string& path) {
    std::string aside = path + ".unreadable";
    for (int n = 1; n < 1000; ++n) {
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return std::nullopt;
        aside = path + ".unreadable." + std::to_string(n);
    }
    return std::nullopt;
}

} // namespace corvalin::outside
