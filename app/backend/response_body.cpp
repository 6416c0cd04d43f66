#include "backend/response_body.h"

#include "backend/api_errors.h"
#include "platform/ascii_text.h"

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

bool isValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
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
        if (!isValidUtf8(bytes))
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
