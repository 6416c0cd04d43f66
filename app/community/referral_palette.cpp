#include "community/referral_palette.h"

#include <array>

namespace corvalin::community {

std::uint32_t referralLevelColor(std::int64_t level) {
    static constexpr std::array<std::uint32_t, 5> kLevels{0xFF075A4C, 0xFF13795B, 0xFF159E9A,
                                                          0xFF3BBFB2, 0xFF79D7CC};
    if (level < 1 || level > 5)
        return kLevelGrey;
    return kLevels[static_cast<std::size_t>(level - 1)];
}

} // namespace corvalin::community
