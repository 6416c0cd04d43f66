#include "host_folders.h"

#include "platform/user_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace corvalin::host {
namespace {

constexpr const char* kHostFolderName = "/com.orvendel.corvalin";

} // namespace

std::string hostDataFolderPath() {
    const auto dataFolder = platform::userDataFolder();
    return dataFolder ? *dataFolder + kHostFolderName : std::string();
}

std::string debugLogPath() {
    const std::string folder = hostDataFolderPath();
    return folder.empty() ? std::string() : folder + "/debug.log";
}

std::string ruleSetFolderPath() {
    const std::string hostFolder = hostDataFolderPath();
    if (hostFolder.empty())
        return {};
    platform::createFolderWithParents(hostFolder); // a failure shows in the next step
    const std::string rules = hostFolder + "/rules";
    if (::mkdir(rules.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    if (::stat(rules.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return rules;
}

std::string temporaryFolderPath() {
    return platform::temporaryFolder().value_or(std::string());
}

} // namespace corvalin::host
