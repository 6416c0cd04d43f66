#pragma once

// Outside text (service messages, seed files, configuration names, file names) in the two
// places where its characters could do more than show themselves: a log line, where a line
// break or a terminal escape would forge lines or drive the terminal, and a screen, where a
// bidirectional override (U+202E) would reorder the text around it.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvalin::outside {

namespace detail {

inline void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace detail

// `text` for a log line: line breaks and tabs as "\n", "\r", "\t", the other C0 controls and
// DEL as "\xHH", the C1 controls (U+0080 to U+009F, which some terminals obey like ESC "[")
// as "\uHHHH", and bytes that are not UTF-8 as "\xHH". Every other character stays as it is.
inline std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '\n')
                out += "\\n";
            else if (byte == '\r')
                out += "\\r";
            else if (byte == '\t')
                out += "\\t";
            else if (byte < 0x20 || byte == 0x7F)
                detail::appendHexEscape(out, "\\x", byte, 2);
            else
                out += text[i];
            ++i;
            continue;
        }
        const std::size_t length = detail::utf8SequenceLength(text, i);
        if (length == 0) {
            detail::appendHexEscape(out, "\\x", byte, 2);
            ++i;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            detail::appendHexEscape(out, "\\u", static_cast<unsigned char>(text[i + 1]), 4);
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

// FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE as UTF-8.
inline constexpr std::string_view kFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// `text` for display beside or inside other text: isolated, so that direction characters in it
// (an override such as U+202E, an unclosed embedding) end with it and cannot reorder what
// surrounds it, and so that it runs in the direction of its own first strong letter. The
// empty text stays empty.
inline std::string isolatedText(std::string_view text) {
    if (text.empty())
        return {};
    std::string out;
    out.reserve(text.size() + kFirstStrongIsolate.size() + kPopDirectionalIsolate.size());
    out.append(kFirstStrongIsolate).append(text).append(kPopDirectionalIsolate);
    return out;
}

} // namespace corvalin::outside
