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

// Starts loading the project's app module and the libraries it needs on a thread of its own,
// so that mapping and relocating them overlaps the toolkit's start on the main thread; the
// engine's own load later finds the module loaded, or waits for the loader to finish it.
// Call it before the application object is made. A module that cannot be loaded is left to
// the engine's load, which says why.
void startLoadingApp(const EngineProject& project);

} // namespace engine
