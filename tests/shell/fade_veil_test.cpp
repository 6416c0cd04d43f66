// The veil that fades a page out to what shows behind it, without an off-screen copy.

#include "shell/ui/fade_veil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

namespace corvalin::shell {
namespace {

// The fill flag has to be set along with the palette: a plain child QWidget otherwise paints no
// background of its own and the colour would not show. The widget is handed back so that calls can
// be chained.
QWidget* filled(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

TEST(FadeVeil, CoversItsParentWithTheBackgroundBehindItAtItsStrength) {
    const QColor behind(20, 40, 200);
    const QColor page(250, 10, 10);
    QWidget window;
    filled(&window, behind)->resize(200, 120);
    auto* holder = new QWidget(&window); // fills nothing itself: the window shows through
    holder->setGeometry(window.rect());
    filled(new QWidget(holder), page)->setGeometry(holder->rect());
    auto* veil = new FadeVeil(holder);
    // The holder fills nothing, so the search has to go past it to the window's colour.
    EXPECT_EQ(FadeVeil::colourBehind(*holder), behind);

    const auto centre = [&] { return holder->grab().toImage().pixelColor(100, 60); };
    EXPECT_FALSE(veil->isVisible());
    EXPECT_EQ(centre(), page);

    struct Case {
        double strength;
        QColor shown;
    };
    // At 0.5 each channel lies halfway: red (250 + 20) / 2 = 135, green (10 + 40) / 2 = 25, blue
    // (10 + 200) / 2 = 105. A strength of 2.0 looks like 1.0, and the closing 0.0 shows that a
    // full veil can be lifted again.
    for (const Case& step :
         {Case{0.5, QColor(135, 25, 105)}, Case{1.0, behind}, Case{2.0, behind}, Case{0.0, page}}) {
        veil->setStrength(step.strength);
        const QColor shown = centre();
        EXPECT_NEAR(shown.red(), step.shown.red(), 2) << step.strength;
        EXPECT_NEAR(shown.green(), step.shown.green(), 2) << step.strength;
        EXPECT_NEAR(shown.blue(), step.shown.blue(), 2) << step.strength;
    }

    // It follows its parent's size.
    veil->setStrength(1);
    // Qt holds back resize events for a hidden widget, so the window is shown before the resize.
    window.show();
    holder->resize(300, 160);
    EXPECT_EQ(veil->geometry(), holder->rect());
}

} // namespace
} // namespace corvalin::shell
