#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::platform {

// Replaces `path` with `content` so that a crash at any moment leaves either the old file or
// the new one, never a mix: the bytes go to a fresh temporary file beside it (created with
// `mode`), are flushed to disk, and the temporary file is renamed over the target. Missing
// parent folders are created with mode 0700. Run as root inside another user's folder, the
// file (and any folder made) belongs to that folder's owner. Returns the error text on failure.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view content, unsigned mode = 0600);

// The whole file, or none when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace corvalin::platform
