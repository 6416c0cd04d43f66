#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace corvalin::test {

// The texts of every QR symbol that a scanner finds in the image, as their raw bytes.
std::vector<std::string> decodeQrTexts(const QImage& image);

} // namespace corvalin::test
