#include "shell/ui/scene_painters.h"
#include "shell/ui/scene_views.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace corvalin::shell {
namespace {

QImage scene(QSize size, bool dark) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintConnectionScene(painter, QSizeF(size), dark);
    return image;
}

// Channels within a tolerance, since glow, haze and antialiasing tint the sky slightly.
void expectNear(QColor actual, QColor expected, int tolerance, const char* where) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << where;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << where;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << where;
}

TEST(ScenePainters, DrawNothingOnAnEmptyCanvasAndSurviveAHugeOne) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(0, 500), QSizeF(-5, 10)}) {
        paintConnectionScene(painter, size, false);
        paintRingSpinner(painter, size, 0.3);
    }
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // A canvas far beyond any window: the painter only has to finish without failing.
    QImage big(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter bigPainter(&big);
    paintConnectionScene(bigPainter, QSizeF(200000, 120000), true);
    paintRingSpinner(bigPainter, QSizeF(200000, 200000), 0.9);
}

TEST(ScenePainters, SkySamplesMatchTheGradientStops) {
    // The left edge above the clouds and mountains shows the sky; the glow sits right of the
    // centre and fades to nothing, the haze is faint near the top.
    for (const bool dark : {false, true}) {
        const auto stops = connectionSkyStops(dark);
        const QImage image = scene(QSize(400, 1000), dark);
        expectNear(image.pixelColor(1, 0), stops[0], 6, dark ? "dark top" : "light top");
        expectNear(image.pixelColor(1, 500), stops[1], 14, dark ? "dark middle" : "light middle");
    }
}

TEST(ScenePainters, DarkAndLightDiffer) {
    EXPECT_NE(scene(QSize(120, 80), true), scene(QSize(120, 80), false));
}

TEST(ScenePainters, RingSpinnerDrawsOnANarrowCanvas) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRingSpinner(painter, QSizeF(40, 40), 0);
    painter.end();
    // The first arc starts at angle 0: the ring's rightmost point carries colour.
    EXPECT_GT(image.pixelColor(35, 20).alpha(), 0);
}

TEST(ScenePainters, TheSceneViewDrawsAgainOnlyForANewBrightnessOrSize) {
    ConnectionSceneCache cache;
    cache.image(QSize(200, 100), false, 1);
    cache.image(QSize(200, 100), false, 1);
    EXPECT_EQ(cache.renders(), 1);
    cache.image(QSize(200, 100), true, 1);
    EXPECT_EQ(cache.renders(), 2) << "switching the theme repaints once";
    cache.image(QSize(300, 100), true, 1);
    EXPECT_EQ(cache.renders(), 3) << "resizing repaints at the new proportions";
    EXPECT_TRUE(cache.image(QSize(0, 0), true, 1).isNull());
}

} // namespace
} // namespace corvalin::shell
