#pragma once

#include <string_view>

namespace corvalin::host {

// The host's informational lines for a console. Each call writes one whole line and flushes,
// so lines from several threads never interleave.
void writeConsoleLine(std::string_view line);      // standard output
void writeConsoleErrorLine(std::string_view line); // standard error

} // namespace corvalin::host
