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

// Replaces `path` through a temporary file of a fixed name, `path` + `suffix` (created, or
// truncated when an interrupted write left one; a link under that name is not followed): the
// bytes are written and flushed, then renamed over the target in one step. Unlike
// `writeFileAtomically` the folder must exist. Returns the error text on failure, with the
// temporary file removed and `path` as it was.
std::optional<std::string> replaceFileThrough(const std::filesystem::path& path,
                                              std::string_view suffix, std::string_view content,
                                              unsigned mode = 0644);

// The whole file, or none when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace corvalin::platform
