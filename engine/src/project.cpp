#include "engine/project.h"

#include <dlfcn.h>

#include <thread>

#include <system_error>

namespace engine {

std::filesystem::path resolveAgainstProgram(const std::filesystem::path& path) {
    if (path.is_absolute())
        return path;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::absolute(path, error);
    return program.parent_path() / path;
}

void startLoadingApp(const EngineProject& project) {
    std::thread([path = resolveAgainstProgram(project.appLibraryPath())] {
        // The handle is never closed: the module stays for the whole process either way.
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }).detach();
}

} // namespace engine
