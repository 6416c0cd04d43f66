// Reading the membership's end: which text counts, and how a date-time without a zone
// designator is read (UTC, whatever the local zone).
#include "connection/dashboard/membership_expiry.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono;
using namespace corvalin::connection;

namespace {

TEST(MembershipExpiry, FirstNonBlankKeepsTheUntrimmedText) {
    EXPECT_EQ(firstNonBlank(" 2026-01-01 ", "x"), std::optional<std::string>(" 2026-01-01 "));
    EXPECT_EQ(firstNonBlank("  ", "2026-02-01"), std::optional<std::string>("2026-02-01"));
    EXPECT_EQ(firstNonBlank(std::nullopt, " "), std::nullopt);
}

TEST(MembershipExpiry, ParsesZonesAndReadsBareTimesAsUtc) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const auto midnight = sys_days{year{2026} / 5 / 1};
    struct Case {
        std::optional<std::string> text;
        std::optional<corvalin::platform::WallMillis> parsed;
    };
    const std::vector<Case> cases = {
        {"2026-05-01T00:00:00", midnight},
        {" 2026-05-01T00:00:00Z ", midnight},
        {"2026-05-01T09:00:00+09:00", midnight},
        {"2026-05-01T00:00:00.250Z", midnight + 250ms},
        {"2999-01-01T00:00:00", sys_days{year{2999} / 1 / 1}},
        {"1600-01-01T00:00:00Z", sys_days{year{1600} / 1 / 1}},
        {"not a date", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>"));
        EXPECT_EQ(parseDateTimeOrNull(c.text), c.parsed);
    }
    // Strictly after: the end itself has not passed yet.
    EXPECT_FALSE(isExpiryPassed("2026-05-01T00:00:00", midnight));
    EXPECT_TRUE(isExpiryPassed("2026-05-01T00:00:00", midnight + 1ms));
    EXPECT_FALSE(isExpiryPassed("garbage", midnight));
    // Ends past the clock's nanoseconds (2262) do not wrap into the past, nor old ones ahead.
    EXPECT_FALSE(isExpiryPassed("2999-01-01T00:00:00", midnight));
    EXPECT_FALSE(isExpiryPassed("9999-12-31T23:59:59Z", midnight));
    EXPECT_TRUE(isExpiryPassed("1600-01-01T00:00:00Z", midnight));
    EXPECT_FALSE(isExpiredWhileStarted("2999-01-01T00:00:00", "STARTED", midnight));
    EXPECT_TRUE(isExpiredWhileStarted("2026-05-01T00:00:00", "STARTED", midnight + 1s));
    EXPECT_FALSE(isExpiredWhileStarted("2026-05-01T00:00:00", "STARTING", midnight + 1s));
    unsetenv("TZ");
    tzset();
}

} // namespace
