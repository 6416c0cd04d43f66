#include "backend/response_body.h"

#include "backend/api_errors.h"
#include "platform/ascii_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace corvalin::backend {

namespace {

struct MediaType {
    std::string type;
    std::optional<std::string> charset;
};

MediaType parseContentType(const std::string& contentType) {
    MediaType media;
    std::size_t start = 0;
    bool first = true;
    while (start <= contentType.size()) {
        auto end = contentType.find(';', start);
        if (end == std::string::npos)
            end = contentType.size();
        const std::string part = platform::trimmed(contentType.substr(start, end - start));
        if (first) {
            media.type = platform::asciiLower(part);
            first = false;
        } else if (auto eq = part.find('='); eq != std::string::npos) {
            if (platform::asciiLower(platform::trimmed(part.substr(0, eq))) == "charset") {
                std::string value = platform::trimmed(part.substr(eq + 1));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                media.charset = platform::asciiLower(value);
            }
        }
        start = end + 1;
    }
    return media;
}

std::string latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

enum class Charset { Utf8, Latin1, Ascii };

Charset charsetFor(const MediaType& media) {
    if (!media.charset)
        return media.type == "application/json" ? Charset::Utf8 : Charset::Latin1;
    const std::string& name = *media.charset;
    if (name == "utf-8" || name == "utf8")
        return Charset::Utf8;
    if (name == "us-ascii" || name == "ascii" || name == "iso646-us")
        return Charset::Ascii;
    return Charset::Latin1; // "iso-8859-1", "latin1", "l1", ... and unknown names
}

} // namespace

std::string decodeBodyText(const std::string& contentType, const std::string& bytes) {
    switch (charsetFor(parseContentType(contentType))) {
    case Charset::Utf8:
        if (!platform::isValidUtf8(bytes))
            throw FormatException("Unexpected extension byte");
        return bytes;
    case Charset::Ascii:
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            throw FormatException("Invalid value in input");
        }
        return bytes;
    case Charset::Latin1:
        break;
    }
    return latin1ToUtf8(bytes);
}

} // namespace corvalin::backend
