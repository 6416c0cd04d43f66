// The time texts the service sends: strict reading, written form and the tolerant readers.
#include "record_test_support.h"

#include "api/catalog_records.h"
#include "api/remaining_time_text.h"

using namespace corvalin::api;
using namespace record_tests;

namespace {

struct StrictCase {
    const char* text;
    const char* written; // nullptr: a format error
};

class StrictReading : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictReading, ReadsOrRejects) {
    const auto& c = GetParam();
    if (!c.written) {
        EXPECT_THROW(parseTimeStrict(c.text), corvalin::backend::FormatException) << c.text;
        return;
    }
    EXPECT_EQ(writeTime(parseTimeStrict(c.text)), c.written) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrictReading,
    ::testing::Values(StrictCase{"2025-03-01T10:00:00Z", "2025-03-01T10:00:00.000Z"},
                      StrictCase{"2025-03-01 10:00:00", "2025-03-01T10:00:00.000"},
                      StrictCase{"20250301T1000", "2025-03-01T10:00:00.000"},
                      StrictCase{"2025-03-01", "2025-03-01T00:00:00.000"},
                      StrictCase{"2025-03-01T10:00:00+08:00", "2025-03-01T02:00:00.000Z"},
                      StrictCase{"2025-03-01T10:00:00 -0130", "2025-03-01T11:30:00.000Z"},
                      StrictCase{"2025-03-01T10:00:00z", "2025-03-01T10:00:00.000Z"},
                      StrictCase{"2025-03-01T10:00:00.5Z", "2025-03-01T10:00:00.500Z"},
                      StrictCase{"2025-03-01T10:00:00,123456789Z", "2025-03-01T10:00:00.123456Z"},
                      StrictCase{"+012025-03-01T10:00:00Z", "+012025-03-01T10:00:00.000Z"},
                      StrictCase{"-0001-01-01T00:00:00Z", "-0001-01-01T00:00:00.000Z"},
                      // Far ends of the calendar; a year beyond it would wrap into another.
                      StrictCase{"2999-01-01T00:00:00Z", "2999-01-01T00:00:00.000Z"},
                      StrictCase{"+032767-12-31T23:59:59.999999Z",
                                 "+032767-12-31T23:59:59.999999Z"},
                      StrictCase{"-032767-01-01T00:00:00Z", "-032767-01-01T00:00:00.000Z"},
                      StrictCase{"+100000-01-01T00:00:00Z", nullptr},
                      StrictCase{"+999999-12-31T00:00:00Z", nullptr},
                      StrictCase{"-100000-01-01T00:00:00Z", nullptr},
                      StrictCase{"2025-03-01Z", nullptr}, StrictCase{"2025-13-01", nullptr},
                      StrictCase{"2025-02-30", nullptr}, StrictCase{"2025-03-01T25:00", nullptr},
                      StrictCase{"yesterday", nullptr}, StrictCase{"", nullptr},
                      StrictCase{"2025-03-01T10:00:00ZZ", nullptr}));

TEST(TimeText, ServerTimesAreUtcAndRejectOwnOffsets) {
    const auto expected = parseTimeStrict("2025-03-01T10:00:00Z");
    EXPECT_EQ(parseServerTime(std::string("2025-03-01T10:00:00")), expected);
    EXPECT_EQ(parseServerTime(std::string("2025-03-01 10:00:00")), expected);
    EXPECT_EQ(parseServerTime(std::string("2025-03-01T10:00:00Z")), expected);
    for (const char* bad : {"2025-03-01T10:00:00+08:00", "2025-03-01T10:00:00z", "2025-03-01"}) {
        EXPECT_THROW(parseServerTime(std::string(bad)), corvalin::backend::FormatException) << bad;
        EXPECT_EQ(tryParseServerTime(std::string(bad)), std::nullopt) << bad;
    }
}

TEST(TimeText, AbsentOrEmptyServerTimeIsNow) {
    const FixedRecordClock clock;
    EXPECT_EQ(parseServerTime(std::nullopt).wall, fixedNow());
    EXPECT_EQ(parseServerTime(std::string()).wall, fixedNow());
    EXPECT_EQ(tryParseServerTime(std::string()), std::nullopt);
}

TEST(TimeText, TicketTimesCutLongFractionsAndFallBackToNow) {
    const FixedRecordClock clock;
    EXPECT_EQ(writeTime(parseTicketTime(std::string("2025-03-01T10:00:00.123456789"))),
              "2025-03-01T10:00:00.123456");
    EXPECT_EQ(parseTicketTime(std::string("not a time")).wall, fixedNow());
    EXPECT_EQ(parseTicketTime(std::nullopt).wall, fixedNow());
}

TEST(TimeText, OverlongTextsFailWithoutDeepWork) {
    const std::string huge = "2025-03-01T10:00:00." + std::string(100000, '1');
    EXPECT_THROW(parseTimeStrict(huge), corvalin::backend::FormatException);
    EXPECT_EQ(tryParseTime(huge), std::nullopt);
}

TEST(TimeText, ExpiryComparesWithNow) {
    const FixedRecordClock clock;
    EXPECT_TRUE(isExpiredAt(""));
    EXPECT_TRUE(isExpiredAt("2025-03-10T11:59:59"));
    EXPECT_FALSE(isExpiredAt("2025-03-10T12:00:00"));
    EXPECT_THROW(isExpiredAt("soon"), corvalin::backend::FormatException);
    EXPECT_FALSE(isExpiredAt("2999-01-01T00:00:00"));
    EXPECT_FALSE(isExpiredAt("+032767-12-31T00:00:00"));
    EXPECT_TRUE(isExpiredAt("1000-01-01T00:00:00"));
    EXPECT_TRUE(isExpiredAt("-032767-01-01T00:00:00"));
}

struct RemainingCase {
    std::chrono::minutes left;
    const char* text;
    std::int64_t days, hours, minutes;
};

class RemainingTime : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(RemainingTime, PicksTheMessageByWholeUnits) {
    const FixedRecordClock clock;
    const auto& c = GetParam();
    Membership membership;
    membership.expiredAt = writeTime(utcFromMicros(fixedNow() + c.left));
    EXPECT_EQ(membershipRemainingText(membership, EnglishRemainingTimeMessages{}), c.text);
    EXPECT_EQ(membership.remainingDays(), c.days);
    EXPECT_EQ(membership.remainingHours(), c.hours);
    EXPECT_EQ(membership.remainingMinutes(), c.minutes);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, RemainingTime,
    ::testing::Values(RemainingCase{std::chrono::minutes(90), "1h remaining", 0, 1, 90},
                      RemainingCase{std::chrono::minutes(59), "59m remaining", 0, 0, 59},
                      RemainingCase{std::chrono::hours(26), "1 day remaining", 1, 26, 1560},
                      RemainingCase{std::chrono::hours(30), "1 day remaining", 1, 30, 1800},
                      RemainingCase{std::chrono::hours(72), "3 days remaining", 3, 72, 4320},
                      RemainingCase{std::chrono::minutes(-5), "0m remaining", 0, 0, 0}));

TEST(MembershipTime, EmptyExpiryIsExpiredAtTheEpoch) {
    Membership membership;
    EXPECT_TRUE(membership.isExpired());
    EXPECT_EQ(membership.expiresAt().wall, Microseconds{});
    EXPECT_EQ(membership.remainingDays(), 0);
    EXPECT_EQ(membership.remainingMinutes(), 0);
}

TEST(MembershipTime, TrialCountsOnlyWhileRunning) {
    const FixedRecordClock clock;
    Membership membership;
    membership.status = "trial";
    membership.expiredAt = "2025-03-11T00:00:00";
    EXPECT_TRUE(membership.isActiveTrial());
    membership.expiredAt = "2025-03-01T00:00:00";
    EXPECT_FALSE(membership.isActiveTrial());
    membership.status = "Trial";
    membership.expiredAt = "2025-03-11T00:00:00";
    EXPECT_FALSE(membership.isActiveTrial());
}

TEST(MembershipTime, RemainingFractionOfThePeriod) {
    const FixedRecordClock clock;
    // 30-day period, now 6 days after its start.
    EXPECT_DOUBLE_EQ(remainingFraction("2025-03-04T12:00:00", "2025-04-03T12:00:00"), 0.8);
    EXPECT_DOUBLE_EQ(remainingFraction("2025-02-01T00:00:00", "2025-03-10T12:00:00"), 0.0);
    EXPECT_DOUBLE_EQ(remainingFraction("2025-03-10T12:00:00", "2025-04-10T12:00:00"), 1.0);
    EXPECT_DOUBLE_EQ(remainingFraction("", "2025-04-10T12:00:00"), 0.0);
    EXPECT_THROW(remainingFraction("bad", "2025-04-10T12:00:00"),
                 corvalin::backend::FormatException);
}

} // namespace
