#include "platform/base64.h"

#include <array>

namespace corvalin::platform {

namespace {
constexpr std::string_view kStandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kPadding = -2;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (std::size_t i = 0; i < kStandardAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kStandardAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    table[static_cast<unsigned char>('-')] = 62;
    table[static_cast<unsigned char>('_')] = 63;
    table[static_cast<unsigned char>('=')] = kPadding;
    return table;
}

constexpr std::array<std::int8_t, 256> kDecodeTable = makeDecodeTable();
} // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t quartetStart = 0; quartetStart < text.size(); quartetStart += 4) {
        const bool lastQuartet = quartetStart + 4 == text.size();
        std::uint32_t bits = 0;
        int dataSymbols = 0;
        int paddingSymbols = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::int8_t value =
                kDecodeTable[static_cast<unsigned char>(text[quartetStart + i])];
            if (value == kInvalid)
                return std::nullopt;
            if (value == kPadding) {
                ++paddingSymbols;
                continue;
            }
            // Padding only closes the text: nothing may follow it.
            if (paddingSymbols > 0)
                return std::nullopt;
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            ++dataSymbols;
        }
        if (paddingSymbols > 0 && (!lastQuartet || paddingSymbols > 2))
            return std::nullopt;
        bits <<= 6 * paddingSymbols;
        bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (dataSymbols >= 3)
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (dataSymbols == 4)
            bytes.push_back(static_cast<std::uint8_t>(bits));
    }
    return bytes;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t bits =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(kStandardAlphabet[(bits >> 18) & 63]);
        text.push_back(kStandardAlphabet[(bits >> 12) & 63]);
        text.push_back(kStandardAlphabet[(bits >> 6) & 63]);
        text.push_back(kStandardAlphabet[bits & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
        if (rest == 2)
            bits |= std::uint32_t{bytes[i + 1]} << 8;
        text.push_back(kStandardAlphabet[(bits >> 18) & 63]);
        text.push_back(kStandardAlphabet[(bits >> 12) & 63]);
        text.push_back(rest == 2 ? kStandardAlphabet[(bits >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::string encodeBase64(std::string_view bytes) {
    return encodeBase64(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace corvalin::platform
