// Pictures rendered ahead on a worker are the ones the frame would have rendered itself.

#include "shell/ui/brand_assets.h"

#include <gtest/gtest.h>

using namespace corvalin::shell;

namespace {

const QString kPortrait = QStringLiteral("assets/loading-portrait.webp");

TEST(BrandAssetsPrepared, AWorkerRenderingIsTheSameAsOneMadeOnTheSpot) {
    forgetBrandAssetImages(kPortrait);
    const QImage direct = brandAssetImage(kPortrait, QSize(120, 120));
    forgetBrandAssetImages(kPortrait);

    prepareBrandAssetImages(
        {{kPortrait, QSize(120, 120)}, {kPortrait, QSize(30, 30), QSize(90, 90)}});
    const QImage prepared = brandAssetImage(kPortrait, QSize(120, 120));
    ASSERT_FALSE(prepared.isNull());
    EXPECT_EQ(prepared, direct);

    // The scaled one is handed over once, at the size asked for, and not kept.
    const std::optional<QImage> scaled =
        preparedScaledBrandAssetImage(kPortrait, QSize(30, 30), QSize(90, 90));
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ(scaled->size(), QSize(90, 90));
    EXPECT_FALSE(preparedScaledBrandAssetImage(kPortrait, QSize(30, 30), QSize(90, 90)));
    EXPECT_FALSE(preparedScaledBrandAssetImage(kPortrait, QSize(30, 30), QSize(91, 91)));
}

TEST(BrandAssetsPrepared, ForgettingAPictureDropsItsPendingRenderings) {
    prepareBrandAssetImages({{kPortrait, QSize(20, 20), QSize(40, 40)}});
    forgetBrandAssetImages(kPortrait);
    EXPECT_FALSE(preparedScaledBrandAssetImage(kPortrait, QSize(20, 20), QSize(40, 40)));
    // An unknown picture renders as nothing, ahead or not.
    prepareBrandAssetImages({{QStringLiteral("assets/missing.png"), QSize(10, 10)}});
    EXPECT_TRUE(brandAssetImage(QStringLiteral("assets/missing.png"), QSize(10, 10)).isNull());
}

} // namespace
