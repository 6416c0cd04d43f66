#include "platform/qr_code.h"

#include <memory>
#include <utility>

#include <qrencode.h>

namespace corvalin::platform {

namespace {

QRecLevel toLibraryLevel(QrErrorCorrection level) {
    switch (level) {
    case QrErrorCorrection::low:
        return QR_ECLEVEL_L;
    case QrErrorCorrection::medium:
        return QR_ECLEVEL_M;
    case QrErrorCorrection::quartile:
        return QR_ECLEVEL_Q;
    case QrErrorCorrection::high:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

struct CodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

struct InputFree {
    void operator()(QRinput* input) const { QRinput_free(input); }
};

} // namespace

QrCode::QrCode(int version, int size, std::vector<std::uint8_t> modules)
    : version_(version), size_(size), modules_(std::move(modules)) {}

std::optional<QrCode> QrCode::encode(std::string_view text, QrErrorCorrection level) {
    // Byte mode over the exact bytes: the library's string entry would stop at a NUL and may
    // reinterpret some texts as Kanji. The input is built by hand because the library's
    // one-call entries refuse an empty text, which is still a valid (empty) symbol.
    std::unique_ptr<QRinput, InputFree> input(QRinput_new2(0, toLibraryLevel(level)));
    if (!input) {
        return std::nullopt;
    }
    if (!text.empty() && QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                                        reinterpret_cast<const unsigned char*>(text.data())) != 0) {
        return std::nullopt;
    }
    std::unique_ptr<QRcode, CodeFree> code(QRcode_encodeInput(input.get()));
    if (!code) {
        return std::nullopt; // too long for the largest symbol at this level
    }
    const int size = code->width;
    std::vector<std::uint8_t> modules(static_cast<std::size_t>(size) *
                                      static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        modules[i] = code->data[i] & 0x01; // the low bit is the module's colour
    }
    return QrCode(code->version, size, std::move(modules));
}

bool QrCode::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) {
        return false;
    }
    return modules_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
                    static_cast<std::size_t>(x)] != 0;
}

} // namespace corvalin::platform
