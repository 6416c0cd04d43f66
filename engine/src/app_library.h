#pragma once

#include "engine/app_context.h"

#include <filesystem>
#include <string>
#include <variant>

namespace engine::detail {

// Loads the app module and finds its entry function; or gives the reason it cannot be used
// (one readable line). A module whose entry was found stays loaded for the rest of the
// process: the app's code may still be referenced after the engine ends (queued events,
// static destructors, type data).
std::variant<CorvalinAppEntry, std::string> loadAppEntry(const std::filesystem::path& path,
                                                         const std::string& entrySymbol);

} // namespace engine::detail
