// Outside text on a screen is isolated: an override character in it (U+202E) reverses only the
// outside text itself, never the words laid out after it.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>

#include <vector>

namespace corvalin::platform {
namespace {

// Where each character of a one-line layout of `text` is drawn, in logical order.
std::vector<qreal> drawnPositions(const QString& text) {
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    std::vector<qreal> positions;
    for (int i = 0; i <= text.size(); ++i)
        positions.push_back(line.cursorToX(i));
    return positions;
}

// Whether the characters from `from` to `to` (exclusive) run left to right after `before`.
bool runsForwardAfter(const std::vector<qreal>& x, int before, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (!(x[i] < x[i + 1]) || !(x[i] > x[before]))
            return false;
    }
    return true;
}

TEST(ShownOutsideText, AnOverrideCannotReverseTheWordsAfterIt) {
    const QString subject = QStringLiteral("gpj.\u202Eexe");
    const QString plain = QStringLiteral("Ticket ") + subject + QStringLiteral(" open");
    const QString shown = QStringLiteral("Ticket ") + shownOutsideText(subject.toStdString()) +
                          QStringLiteral(" open");
    // Without the isolate the override runs on to the end and turns " open" around.
    const int plainOpen = static_cast<int>(plain.indexOf(QStringLiteral(" open")));
    EXPECT_FALSE(runsForwardAfter(drawnPositions(plain), 0, plainOpen + 1, plainOpen + 5));
    const int shownOpen = static_cast<int>(shown.indexOf(QStringLiteral(" open")));
    EXPECT_TRUE(runsForwardAfter(drawnPositions(shown), 0, shownOpen + 1, shownOpen + 5));
}

// The isolate is led by a mark of the text's own direction, so a label that shows nothing else
// still lays it out (and aligns it) in that direction.
TEST(ShownOutsideText, KeepsTheTextsOwnDirection) {
    const QString arabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627");
    EXPECT_EQ(shownOutsideText("Refund"), QStringLiteral("\u200E\u2068Refund\u2069"));
    EXPECT_EQ(shownOutsideText(arabic), QStringLiteral("\u200F\u2068") + arabic + u'\u2069');
    EXPECT_TRUE(shownOutsideText(arabic).isRightToLeft());
    EXPECT_FALSE(shownOutsideText("\u202Eevil").isRightToLeft()) << "an override is no letter";
    EXPECT_TRUE(shownOutsideText("").isEmpty());
}

} // namespace
} // namespace corvalin::platform
