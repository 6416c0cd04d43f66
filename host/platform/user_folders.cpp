#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace corvalin::host::platform {
namespace {

std::optional<std::string> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> homeFolder() {
    if (auto home = absoluteEnvironmentPath("HOME"))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<std::string> userDataFolder() {
    // The base-directory rules say a relative $XDG_DATA_HOME is to be ignored.
    if (auto dataHome = absoluteEnvironmentPath("XDG_DATA_HOME"))
        return dataHome;
    if (auto home = homeFolder())
        return *home + "/.local/share";
    return std::nullopt;
}

std::optional<std::string> temporaryFolder() {
    const char* value = std::getenv("TMPDIR");
    std::string folder = value && *value ? value : "/tmp";
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool createFolderWithParents(const std::string& path) {
    if (path.empty())
        return false;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isFolder(path);
}

} // namespace corvalin::host::platform
