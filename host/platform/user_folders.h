#pragma once

#include <optional>
#include <string>

namespace corvalin::host::platform {

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (home from $HOME, else the password database). None when neither is known.
std::optional<std::string> userDataFolder();

// The folder for temporary files: $TMPDIR when set, else /tmp, one trailing slash removed.
std::optional<std::string> temporaryFolder();

// Creates the folder and any missing parents (new folders get mode 0700, as the data home's
// folders should). True when the folder exists as a folder afterwards.
bool createFolderWithParents(const std::string& path);

} // namespace corvalin::host::platform
