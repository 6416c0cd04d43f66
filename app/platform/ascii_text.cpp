/*
 * Converts letter case and trims blanks byte by byte, without consulting the locale, always into a
 * new string.
 */
#include "platform/ascii_text.h"

namespace corvalin::platform {

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    // For " a b " first is 1 and the last non-blank is 3, so the length is 3 - 1 + 1 = 3.
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

} // namespace corvalin::platform
