#pragma once

#include <string>

namespace corvalin::backend {

// The body text (UTF-8) of an answer, decoded by the charset its content type names:
// UTF-8, Latin-1 or ASCII by their usual names. Without a charset, "application/json" is
// UTF-8 and anything else Latin-1; an unknown charset is read as Latin-1.
// Throws FormatException for bytes that are malformed in the named charset.
std::string decodeBodyText(const std::string& contentType, const std::string& bytes);

} // namespace corvalin::backend
