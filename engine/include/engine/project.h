#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The description of the app handed to the engine: the "data" folder and its parts.
struct EngineProject {
    std::filesystem::path dataFolder; // "data", relative paths resolve against the program folder
    std::vector<std::string> entryArguments;

    std::filesystem::path assetsPath() const { return dataFolder / "assets"; }
    std::filesystem::path appLibraryPath() const { return dataFolder / "app.so"; }
    std::string entryPoint; // empty: the default entry
};

// Resolves a relative data folder against the folder of the running program.
std::filesystem::path resolveAgainstProgram(const std::filesystem::path& path);

} // namespace engine
