#pragma once

// The fixed colours of the referral programme (ARGB): one per referral level, the green of
// money earned, and the brand greens of the share card. They belong to the programme's look,
// not to the light or dark theme, so they stay the same in both.

#include <cstdint>

namespace corvalin::community {

// Level 1 (direct referrals) to 5; grey above 5 and for anything below 1.
std::uint32_t referralLevelColor(std::int64_t level);

inline constexpr std::uint32_t kLevelGrey = 0xFF9E9E9E;
inline constexpr std::uint32_t kEarnedGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kEarnedGreenDark = 0xFF388E3C;
inline constexpr std::uint32_t kBrandGreen = 0xFF13795B;
inline constexpr std::uint32_t kBrandDeepGreen = 0xFF075A4C;
inline constexpr std::uint32_t kBrandTeal = 0xFF159E9A;
inline constexpr std::uint32_t kCardGreyText = 0xFF757575;
inline constexpr std::uint32_t kCardLabelText = 0xFF616161;
inline constexpr std::uint32_t kShareAccent = 0xFF9C27B0;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

} // namespace corvalin::community
