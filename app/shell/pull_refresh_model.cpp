#include "shell/pull_refresh_model.h"

#include <algorithm>
#include <cmath>

namespace corvalin::shell {

namespace {
// One coordinate of a cubic Bezier from (0,0) to (1,1) with control values a and b.
double bezier(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}
} // namespace

double easeOutCubic(double t) {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Solve x(s) = t by bisection; x is monotonic for these control points.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.215, 0.355, mid) < t ? lo : hi) = mid;
    }
    return bezier(0.61, 1.0, (lo + hi) / 2);
}

void PullRefreshModel::pointerDown(int pointer, double y) {
    if (refreshing_)
        return;
    tracked_ = pointer;
    dragStart_ = y;
    pulling_ = false;
}

bool PullRefreshModel::pointerMove(int pointer, double y) {
    if (refreshing_ || tracked_ != pointer)
        return false;
    if (!pulling_) {
        if (atTop_ && y - dragStart_ > pull_refresh::kEngageDistance) {
            pulling_ = true;
            dragStart_ = y; // the engagement travel does not count towards the pull
        }
        return false;
    }
    const double d = y - dragStart_;
    if (d <= 0)
        return false;
    const double next = std::clamp(d * pull_refresh::kPullRatio, 0.0, pull_refresh::kMaxOffset);
    const bool changed = next != offset_;
    offset_ = next;
    return changed;
}

PullRefreshModel::Release PullRefreshModel::pointerUp(int pointer) {
    if (tracked_ != pointer)
        return Release::nothing;
    tracked_.reset();
    if (!pulling_)
        return Release::nothing;
    pulling_ = false;
    if (offset_ >= pull_refresh::kReleaseThreshold)
        return Release::refresh;
    return offset_ > 0 ? Release::collapse : Release::nothing;
}

bool PullRefreshModel::pointerCancel(int pointer) {
    if (tracked_ != pointer)
        return false;
    tracked_.reset();
    pulling_ = false;
    return offset_ > 0 && !refreshing_;
}

PullIndicatorLook PullRefreshModel::look(double logoFrom, double spin) const {
    PullIndicatorLook look;
    const double progress = std::clamp(offset_ / pull_refresh::kReleaseThreshold, 0.0, 1.0);
    look.progress = progress;
    if (offset_ < pull_refresh::kHiddenBelow)
        return look;
    look.showLogo = offset_ >= logoFrom;
    look.showText = offset_ >= logoFrom + 24;
    if (refreshing_) {
        look.scale = 1;
        look.opacity = 1;
        look.rotation = spin * 2 * M_PI;
        look.glowBlend = spin;
        look.glowTowardsTertiary = false;
    } else {
        look.scale = 0.5 + 0.5 * progress;
        look.opacity = 0.4 + 0.6 * progress;
        look.rotation = progress * 0.5;
        look.glowBlend = progress;
    }
    look.glowOpacity = progress * 0.5;
    look.glowBlur = 20 + 12 * progress;
    look.glowSpread = 2 + 6 * progress;
    look.secondGlow = progress > 0.5 || refreshing_;
    look.thirdGlow = progress > 0.7 || refreshing_;
    if (refreshing_) {
        look.text = pull_refresh::kRefreshingText;
        look.textInGlowColour = true;
        look.textOpacity = 1;
    } else {
        const bool release = progress >= 1;
        look.text = release ? pull_refresh::kReleaseText : pull_refresh::kPullText;
        look.textInGlowColour = release;
        look.textOpacity = std::min(progress * 0.9, 0.9);
    }
    return look;
}

double edgeDampedUserOffset(double offset, double position, double minExtent, double maxExtent) {
    if ((offset < 0 && position <= minExtent) || (offset > 0 && position >= maxExtent))
        return offset / 2;
    return offset;
}

bool edgeDampedFlings(double velocity, double position, double minExtent, double maxExtent,
                      double minFlingVelocity) {
    if (std::abs(velocity) < minFlingVelocity)
        return false;
    if (velocity < 0 && position <= minExtent)
        return false;
    if (velocity > 0 && position >= maxExtent)
        return false;
    return true;
}

} // namespace corvalin::shell
