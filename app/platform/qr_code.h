#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvalin::platform {

// How much of the symbol may be damaged and still read: L about 7 %, M 15 %, Q 25 %, H 30 %.
// A higher level makes a larger symbol for the same text.
enum class QrErrorCorrection { low, medium, quartile, high };

// A QR symbol as its square grid of modules (dark or light), without a quiet zone. The
// version (size) is chosen automatically from the text's length and the correction level;
// the text is encoded as 8-bit bytes, so any UTF-8 text comes back as it went in.
class QrCode {
public:
    // None when the text is too long for the largest symbol at that level.
    static std::optional<QrCode> encode(std::string_view text, QrErrorCorrection level);

    int size() const { return size_; }       // modules per side
    int version() const { return version_; } // 1 .. 40
    bool isDark(int x, int y) const;         // x is the column, y the row; false outside

    bool operator==(const QrCode& other) const = default;

private:
    QrCode(int version, int size, std::vector<std::uint8_t> modules);

    int version_ = 0;
    int size_ = 0;
    std::vector<std::uint8_t> modules_; // row by row, 1 for dark
};

} // namespace corvalin::platform
