#include "shell/ui/qr_image.h"
#include "shell/ui/theme.h"

#include "qr_decode.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <string>

namespace corvalin::shell {
namespace {

using platform::QrCode;
using platform::QrErrorCorrection;

QrDrawStyle plainStyle(double margin, QrModuleShape shape = QrModuleShape::square) {
    const QrColors colors;
    return {colors.ink, colors.paper, margin, shape};
}

// Reads the module grid back from a square-module image by sampling each module's centre.
bool matchesGrid(const QImage& image, const QrCode& code, double margin) {
    // Modules are whole pixels when there is room, centred in the image.
    const double module = std::floor((image.width() - 2 * margin) / code.size());
    const double offset = (image.width() - module * code.size()) / 2;
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            const QPoint centre(static_cast<int>(offset + (x + 0.5) * module),
                                static_cast<int>(offset + (y + 0.5) * module));
            const bool dark = qGray(image.pixel(centre)) < 128;
            if (dark != code.isDark(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(QrImage, RenderedSymbolsScanBackToTheirText) {
    struct Case {
        std::string text;
        QrErrorCorrection level;
        QrModuleShape shape;
        int side;
        double margin;
    };
    const std::string longLink =
        "https://pay.example.test/checkout/session?order=" + std::string(300, 'a') +
        "&return=corvalin";
    const Case cases[] = {
        {"https://pay.example.test/r/ord_42", QrErrorCorrection::low, QrModuleShape::square, 180,
         10},
        // Multi-byte text travels as its UTF-8 bytes.
        {"https://example.test/\xd8\xaf\xd9\x81\xd8\xb9?x=\xe2\x82\xac", QrErrorCorrection::low,
         QrModuleShape::square, 180, 10},
        {longLink, QrErrorCorrection::low, QrModuleShape::square, 360, 10},
        // The referral card's form: circles, no quiet zone drawn by the symbol itself.
        {"https://corvalin.example.test/r/ABC123", QrErrorCorrection::high, QrModuleShape::circle,
         300, 0},
    };
    for (const Case& c : cases) {
        const auto code = QrCode::encode(c.text, c.level);
        ASSERT_TRUE(code.has_value()) << c.text;
        QImage image = renderQrImage(*code, c.side, plainStyle(c.margin, c.shape));
        EXPECT_EQ(image.width(), c.side);
        EXPECT_EQ(image.height(), c.side);
        if (c.margin == 0) {
            // A scanner needs a quiet zone; the card that holds the symbol gives it one.
            QImage framed(c.side + 80, c.side + 80, QImage::Format_ARGB32_Premultiplied);
            framed.fill(Qt::white);
            QPainter(&framed).drawImage(40, 40, image);
            image = framed;
        }
        const auto texts = test::decodeQrTexts(image);
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(texts.front(), c.text);
    }
}

TEST(QrImage, SquareModulesMatchTheEncodedGridAtEveryPixelRatio) {
    const auto code = QrCode::encode("https://pay.example.test/r/ord_42", QrErrorCorrection::low);
    ASSERT_TRUE(code.has_value());
    for (const double ratio : {1.0, 1.5, 2.0}) {
        const QImage image = renderQrImage(*code, 180, plainStyle(10), ratio);
        EXPECT_EQ(image.width(), static_cast<int>(180 * ratio));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
        EXPECT_TRUE(matchesGrid(image, *code, 10 * ratio)) << ratio;
        // The quiet margin stays paper.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    }
}

TEST(QrImage, EncodingPicksTheVersionAndRefusesWhatCannotFit) {
    // The empty text is still a symbol (the smallest); a longer text or a stronger correction
    // level needs a larger one.
    const auto empty = QrCode::encode("", QrErrorCorrection::low);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->version(), 1);
    EXPECT_EQ(empty->size(), 21);
    EXPECT_TRUE(test::decodeQrTexts(renderQrImage(*empty, 180, plainStyle(10))).size() <= 1);

    const auto low = QrCode::encode(std::string(100, 'x'), QrErrorCorrection::low);
    const auto high = QrCode::encode(std::string(100, 'x'), QrErrorCorrection::high);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->version(), high->version());
    EXPECT_EQ(low->size(), 17 + 4 * low->version());
    EXPECT_FALSE(low->isDark(-1, 0));
    EXPECT_FALSE(low->isDark(0, low->size()));
    // Finder pattern corner is dark in every symbol.
    EXPECT_TRUE(low->isDark(0, 0));

    // Past the largest symbol's byte capacity at level H (1273 bytes).
    EXPECT_FALSE(QrCode::encode(std::string(1274, 'x'), QrErrorCorrection::high).has_value());
    EXPECT_TRUE(QrCode::encode(std::string(1273, 'x'), QrErrorCorrection::high).has_value());
    // Bytes with a NUL inside still encode whole.
    const std::string withNul("a\0b", 3);
    const auto nul = QrCode::encode(withNul, QrErrorCorrection::low);
    ASSERT_TRUE(nul.has_value());
    EXPECT_NE(nul, QrCode::encode("a", QrErrorCorrection::low));
}

TEST(QrImage, PaintingIntoAnAreaCentresTheSymbolOnPaper) {
    const auto code = QrCode::encode("centre", QrErrorCorrection::low);
    ASSERT_TRUE(code.has_value());
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        paintQrCode(painter, QRectF(0, 0, 300, 200), *code, plainStyle(8));
    }
    // A 200 square in the middle: red stays left and right of it, the margin is paper.
    EXPECT_EQ(canvas.pixelColor(10, 100), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(290, 100), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(52, 4), QColor(Qt::white));
    EXPECT_EQ(test::decodeQrTexts(canvas), std::vector<std::string>{"centre"});
}

} // namespace
} // namespace corvalin::shell
