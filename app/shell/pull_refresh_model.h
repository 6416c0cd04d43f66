#pragma once

// The pointer rules and states of pull-to-refresh, without a widget: the widget feeds it
// pointer and scroll events, runs the animations it asks for and draws what `look` says.

#include <optional>
#include <string_view>

namespace corvalin::shell {

namespace pull_refresh {
inline constexpr double kReleaseThreshold = 120.0; // offset at which a release refreshes
inline constexpr double kMaxOffset = 160.0;
inline constexpr double kEngageDistance = 10.0; // travel below the start before a pull engages
inline constexpr double kPullRatio = 0.5;
inline constexpr double kRefreshingOffset = 100.0; // offset held while the refresh runs
inline constexpr double kHiddenBelow = 30.0;       // the strip stays empty below this offset
inline constexpr int kOffsetAnimationMs = 400;
inline constexpr int kSpinMs = 1200;
inline constexpr std::string_view kPullText = "Pull to refresh";
inline constexpr std::string_view kReleaseText = "Release to refresh";
inline constexpr std::string_view kRefreshingText = "Refreshing...";
} // namespace pull_refresh

// Ease-out-cubic, the cubic Bezier (0.215, 0.61) (0.355, 1.0), for t in 0..1.
double easeOutCubic(double t);

// What the indicator strip shows at one moment.
struct PullIndicatorLook {
    bool showLogo = false;
    bool showText = false;
    double progress = 0;  // offset / threshold, 0..1
    double scale = 1;     // of the logo
    double opacity = 1;   // of the logo
    double rotation = 0;  // radians
    double glowBlend = 0; // 0: primary colour; 1: tertiary (pulling) or secondary (refreshing)
    bool glowTowardsTertiary = true;
    double glowOpacity = 0; // first glow shadow
    double glowBlur = 20;
    double glowSpread = 2;
    bool secondGlow = false; // the secondary-colour shadow
    bool thirdGlow = false;  // the tertiary-colour shadow
    std::string_view text;
    bool textInGlowColour = false; // else the muted colour
    double textOpacity = 1;
};

class PullRefreshModel {
public:
    enum class Release { nothing, collapse, refresh };

    void pointerDown(int pointer, double y);
    // True when the offset changed.
    bool pointerMove(int pointer, double y);
    Release pointerUp(int pointer);
    // True when the offset should animate back to 0.
    bool pointerCancel(int pointer);
    // From the content's scroll start and update notifications.
    void scrolled(double position) { atTop_ = position <= 0; }

    // The refresh run: `startRefresh` marks refreshing (the widget then animates the offset to
    // kRefreshingOffset and spins); `refreshSettled` (success or failure) asks for the collapse
    // to 0, with refreshing still set; `collapseFinished` returns to idle.
    void startRefresh() { refreshing_ = true; }
    void collapseFinished() { refreshing_ = false; }

    void setOffset(double offset) { offset_ = offset; }

    double offset() const { return offset_; }
    bool refreshing() const { return refreshing_; }
    bool pulling() const { return pulling_; }
    bool atTop() const { return atTop_; }
    std::optional<int> trackedPointer() const { return tracked_; }

    // `logoFrom` is the scaled 56 at which the logo appears; `spin` is the spin value 0..1.
    PullIndicatorLook look(double logoFrom, double spin) const;

private:
    double offset_ = 0;
    double dragStart_ = 0;
    bool refreshing_ = false;
    bool atTop_ = true;
    bool pulling_ = false;
    std::optional<int> tracked_;
};

// A scroll physics that halves drags past the edges and declines to fling there. Offsets
// follow the convention that a positive user offset moves the position towards the minimum.
double edgeDampedUserOffset(double offset, double position, double minExtent, double maxExtent);
bool edgeDampedFlings(double velocity, double position, double minExtent, double maxExtent,
                      double minFlingVelocity);

} // namespace corvalin::shell
