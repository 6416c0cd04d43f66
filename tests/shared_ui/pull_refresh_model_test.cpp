#include "shell/pull_refresh_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvalin::shell {
namespace {

using Release = PullRefreshModel::Release;

// Engages a pull with pointer 1 from y = 0 and moves it `travel` px past the engagement point.
void pullBy(PullRefreshModel& model, double travel) {
    model.pointerDown(1, 0);
    model.pointerMove(1, 11); // engages and re-bases at 11
    model.pointerMove(1, 11 + travel);
}

TEST(PullRefreshModel, EngagesOnlyJustAboveTenPixelsAndDoesNotCountThem) {
    PullRefreshModel model;
    model.pointerDown(1, 100);
    model.pointerMove(1, 110);
    EXPECT_FALSE(model.pulling()) << "exactly 10 px does not engage";
    model.pointerMove(1, 110.5);
    EXPECT_TRUE(model.pulling());
    EXPECT_EQ(model.offset(), 0) << "the engagement travel does not count";
    model.pointerMove(1, 130.5);
    EXPECT_DOUBLE_EQ(model.offset(), 10) << "half of 20 px";
}

TEST(PullRefreshModel, OffsetFollowsHalfTheTravelUpToTheCap) {
    struct Case {
        double travel;
        double offset;
    };
    for (const Case c : std::vector<Case>{{100, 50}, {240, 120}, {320, 160}, {900, 160}}) {
        PullRefreshModel model;
        pullBy(model, c.travel);
        EXPECT_DOUBLE_EQ(model.offset(), c.offset) << c.travel;
    }
}

TEST(PullRefreshModel, ReleaseAboveAndBelowTheThreshold) {
    struct Case {
        double travel;
        Release release;
    };
    for (const Case c : std::vector<Case>{{239.8, Release::collapse},
                                          {240, Release::refresh},
                                          {300, Release::refresh},
                                          {0, Release::nothing}}) {
        PullRefreshModel model;
        pullBy(model, c.travel);
        EXPECT_EQ(model.pointerUp(1), c.release) << c.travel;
        EXPECT_FALSE(model.pulling());
        EXPECT_FALSE(model.trackedPointer());
    }
}

TEST(PullRefreshModel, MovingBackAboveTheStartKeepsTheOffset) {
    PullRefreshModel model;
    pullBy(model, 260);
    model.pointerMove(1, -50);
    EXPECT_DOUBLE_EQ(model.offset(), 130);
    EXPECT_EQ(model.pointerUp(1), Release::refresh);
}

TEST(PullRefreshModel, DoesNotEngageWhileScrolledDownThenMeasuresFromTheEngagingMove) {
    PullRefreshModel model;
    model.scrolled(40);
    model.pointerDown(1, 0);
    model.pointerMove(1, 30);
    EXPECT_FALSE(model.pulling());
    model.scrolled(0);
    model.pointerMove(1, 50);
    EXPECT_TRUE(model.pulling());
    model.pointerMove(1, 90);
    EXPECT_DOUBLE_EQ(model.offset(), 20);
}

TEST(PullRefreshModel, ASecondPointerTakesOverAndTheFirstIsIgnored) {
    PullRefreshModel model;
    pullBy(model, 100);
    model.pointerDown(2, 500);
    EXPECT_FALSE(model.pulling());
    EXPECT_DOUBLE_EQ(model.offset(), 50) << "kept until the new finger engages";
    model.pointerMove(1, 900);
    EXPECT_DOUBLE_EQ(model.offset(), 50);
    EXPECT_EQ(model.pointerUp(1), Release::nothing);
    EXPECT_EQ(model.trackedPointer(), 2);
    EXPECT_TRUE(model.pointerCancel(2)) << "the kept offset animates back";
}

TEST(PullRefreshModel, RefreshRunIgnoresPointersAndResetsAfterSuccessOrFailure) {
    // The model has one path back for a completed and a failed refresh: the widget calls
    // collapseFinished once the offset is 0 again, whichever way onRefresh ended.
    PullRefreshModel model;
    pullBy(model, 300);
    ASSERT_EQ(model.pointerUp(1), Release::refresh);
    model.startRefresh();
    model.setOffset(pull_refresh::kRefreshingOffset);
    model.pointerDown(3, 0);
    EXPECT_FALSE(model.trackedPointer()) << "no pointer is tracked while refreshing";
    model.pointerMove(3, 400);
    EXPECT_DOUBLE_EQ(model.offset(), 100);
    model.setOffset(40);
    EXPECT_EQ(model.look(56, 0).text, pull_refresh::kRefreshingText)
        << "the refreshing look stays while the offset collapses";
    model.setOffset(0);
    model.collapseFinished();
    EXPECT_FALSE(model.refreshing());
    pullBy(model, 300);
    EXPECT_EQ(model.pointerUp(1), Release::refresh) << "a second refresh can start";
}

TEST(PullRefreshModel, IndicatorShowsNothingBelowThirtyThenLogoThenText) {
    struct Case {
        double offset;
        bool logo;
        bool text;
    };
    for (const Case c : std::vector<Case>{
             {29.9, false, false}, {30, false, false}, {56, true, false}, {80, true, true}}) {
        PullRefreshModel model;
        model.setOffset(c.offset);
        const auto look = model.look(56, 0);
        EXPECT_EQ(look.showLogo, c.logo) << c.offset;
        EXPECT_EQ(look.showText, c.text) << c.offset;
    }
}

TEST(PullRefreshModel, IndicatorLookWhilePullingFollowsProgress) {
    PullRefreshModel model;
    pullBy(model, 120); // offset 60, progress 0.5
    auto look = model.look(56, 0);
    EXPECT_DOUBLE_EQ(look.scale, 0.75);
    EXPECT_DOUBLE_EQ(look.opacity, 0.7);
    EXPECT_DOUBLE_EQ(look.rotation, 0.25);
    EXPECT_FALSE(look.secondGlow);
    EXPECT_EQ(look.text, pull_refresh::kPullText);
    EXPECT_DOUBLE_EQ(look.textOpacity, 0.45);
    model.pointerMove(1, 11 + 300);
    look = model.look(56, 0);
    EXPECT_EQ(look.text, pull_refresh::kReleaseText);
    EXPECT_TRUE(look.textInGlowColour);
    EXPECT_TRUE(look.thirdGlow);
    EXPECT_DOUBLE_EQ(look.textOpacity, 0.9);
}

TEST(PullRefreshModel, EaseOutCubicRunsFromZeroToOneAndFrontLoads) {
    EXPECT_DOUBLE_EQ(easeOutCubic(0), 0);
    EXPECT_NEAR(easeOutCubic(1), 1, 1e-9);
    EXPECT_GT(easeOutCubic(0.3), 0.5);
    EXPECT_LT(easeOutCubic(0.5), easeOutCubic(0.6));
}

TEST(EdgeDampedScrollPhysics, HalvesDragsPastTheEdgesAndRefusesFlingsThere) {
    EXPECT_DOUBLE_EQ(edgeDampedUserOffset(-10, 0, 0, 500), -5);
    EXPECT_DOUBLE_EQ(edgeDampedUserOffset(10, 500, 0, 500), 5);
    EXPECT_DOUBLE_EQ(edgeDampedUserOffset(10, 200, 0, 500), 10);
    EXPECT_DOUBLE_EQ(edgeDampedUserOffset(-10, 200, 0, 500), -10);
    EXPECT_FALSE(edgeDampedFlings(10, 200, 0, 500, 50)) << "below the tolerance";
    EXPECT_FALSE(edgeDampedFlings(-400, 0, 0, 500, 50));
    EXPECT_FALSE(edgeDampedFlings(400, 500, 0, 500, 50));
    EXPECT_TRUE(edgeDampedFlings(400, 200, 0, 500, 50));
}

} // namespace
} // namespace corvalin::shell
