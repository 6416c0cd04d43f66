#pragma once

#include <string>
#include <string_view>

namespace corvalin::platform {

// ASCII-only helpers for protocol texts (methods, header names, charsets); other bytes,
// including UTF-8 sequences, stay as they are.
std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);
// Without leading and trailing blanks, tabs and line breaks.
std::string trimmed(std::string_view text);

} // namespace corvalin::platform
