#include "qr_decode.h"

#include <zbar.h>

#include <cstring>
#include <memory>

namespace corvalin::test {

std::vector<std::string> decodeQrTexts(const QImage& image) {
    // The scanner reads 8-bit grey rows without padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, grey.constScanLine(y),
                    static_cast<std::size_t>(width));
    }

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Keep the bytes as they are rather than guessing a legacy text encoding.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> frame(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    zbar::zbar_image_set_data(frame.get(), pixels.data(), pixels.size(), nullptr);

    std::vector<std::string> texts;
    if (zbar::zbar_scan_image(scanner.get(), frame.get()) > 0) {
        for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame.get());
             symbol != nullptr; symbol = zbar::zbar_symbol_next(symbol)) {
            texts.emplace_back(zbar::zbar_symbol_get_data(symbol),
                               zbar::zbar_symbol_get_data_length(symbol));
        }
    }
    return texts;
}

} // namespace corvalin::test
