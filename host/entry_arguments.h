#pragma once

// The program's arguments as the app's entry receives them: each as UTF-8 text, in order;
// an argument that is not valid UTF-8 becomes an empty text (its position is kept).

#include <string>
#include <string_view>
#include <vector>

namespace corvalin::host {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// argv[1..argc-1].
std::vector<std::string> entryArgumentsUtf8(int argc, const char* const* argv);

} // namespace corvalin::host
