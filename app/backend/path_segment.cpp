#include "backend/path_segment.h"

#include <algorithm>

namespace corvalin::backend {

namespace {
bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}
} // namespace

std::string encodePathSegment(std::string_view value) {
    const bool onlyDots =
        !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c == '.'; });
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) && !onlyDots) {
            out += ch;
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

} // namespace corvalin::backend
