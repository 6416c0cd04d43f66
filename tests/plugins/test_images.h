#pragma once

// A small valid image for the gallery and share tests.

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <vector>

namespace testing_support {

inline std::vector<std::uint8_t> pngBytes(int edge = 8) {
    QImage image(edge, edge, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {data.begin(), data.end()};
}

} // namespace testing_support
