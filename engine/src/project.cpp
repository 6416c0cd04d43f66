#include "engine/project.h"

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

} // namespace engine
