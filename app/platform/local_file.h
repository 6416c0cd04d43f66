#pragma once

// Reading the small local files the client keeps or is pointed at (preferences, settings, key
// file, extra CA): never blocks on a FIFO or device, never reads an endless file whole.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvalin::platform {

enum class LocalFileProblem {
    None,
    Missing,
    Folder,     // a directory where a file was expected
    NotRegular, // a FIFO, socket or device
    TooLarge,   // beyond the caller's cap
    Unreadable, // permissions, I/O errors, a symbolic link where none is allowed
};

struct LocalFileRead {
    std::optional<std::string> content; // set only when problem is None
    LocalFileProblem problem = LocalFileProblem::None;
    uid_t owner = 0;
    mode_t mode = 0;
};

struct LocalFileOptions {
    std::size_t maxBytes = 1 << 20;
    bool followSymlinks = true;
};

// Opens without blocking and reads only a regular file of at most `maxBytes`.
LocalFileRead readLocalFile(const std::filesystem::path& path, LocalFileOptions options = {});

// "does not exist", "is a folder, not a file", ... for a message about the file.
std::string describeProblem(LocalFileProblem problem, std::size_t maxBytes);

} // namespace corvalin::platform
