// The tier progress arithmetic, the tier names and icons, the ranking of the downline and
// the rows of the commission history.
#include "community/referral_palette.h"
#include "community/referral_ranking.h"
#include "community/referral_tiers.h"
#include "english_texts.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;

namespace {

// All tiers get the same rates and threshold and differ only in name, so a result can depend on
// the tier's position alone. The count must not exceed six, the length of the name table. Amounts
// are in cents, so 100000 is A$1000.00.
Json tierList(int count, Json threshold = Json{{"member", 20}, {"commission", 100000}},
              Json indirect = Json::array({5, 2})) {
    const char* names[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond", "Mythic"};
    Json tiers = Json::array();
    for (int i = 0; i < count; ++i)
        tiers.push_back(Json{{"name", names[i]},
                             {"direct_commission", 10},
                             {"indirect_commission", indirect},
                             {"threshold", threshold}});
    return tiers;
}

TierInputs inputs(std::int64_t tier, Json tiers) {
    TierInputs in;
    in.tier = tier;
    // The size is read before the list is moved away on the next line. In the other order the
    // count would come from a moved-from value.
    in.tierCount = static_cast<std::int64_t>(tiers.size());
    in.tiers = std::move(tiers);
    return in;
}

std::vector<std::string> levelNames(const TierProgress& progress) {
    std::vector<std::string> names;
    for (const auto& level : progress.levels)
        names.push_back(level.name);
    return names;
}

} // namespace

// In these cases the number of level cards is the smaller of the tier number and the number of
// rates, counting the direct rate as one. The next-tier card needs a tier above the first with
// another entry after it.
TEST(ReferralTiers, LevelCardsAndNextTierByTierNumber) {
    struct Case {
        std::int64_t tier;
        int tiers;
        std::size_t levels;
        std::optional<std::size_t> nextStyle; // none: no next-tier card
    };
    // Four indirect rates plus the direct one make five. That is why tier 5 shows five levels, and
    // why tier 7 shows no more than five.
    const Json fiveRates = Json::array({5, 3, 2, 1});
    const Case cases[] = {
        {1, 3, 1, std::nullopt}, // the first tier shows level 1 and no next-tier card
        {2, 5, 2, 2},            // two levels although the tier has more rates; Gold next
        {5, 5, 5, std::nullopt}, // the last tier: no next entry
        {7, 5, 5, std::nullopt}, // index limited to 4
        {0, 5, 0, std::nullopt}, // no position is below 0
    };
    for (const Case& c : cases) {
        const auto progress = tierProgress(
            english(), inputs(c.tier, tierList(c.tiers, Json{{"member", 20}}, fiveRates)));
        EXPECT_EQ(progress.levels.size(), c.levels) << "tier " << c.tier;
        EXPECT_EQ(progress.next.has_value(), c.nextStyle.has_value()) << "tier " << c.tier;
        // A mismatch in presence was reported by the check above. This guard only keeps the test
        // from reading an empty optional.
        if (progress.next && c.nextStyle) {
            EXPECT_EQ(progress.next->styleIndex, *c.nextStyle);
        }
    }
    // Uses the default rates. Level 1 takes the direct commission of 10, and level 2 the first
    // indirect rate, 5. The second indirect rate, 2, belongs to a third level that tier 2 does not
    // show.
    const auto silver = tierProgress(english(), inputs(2, tierList(5)));
    ASSERT_TRUE(silver.next.has_value());
    EXPECT_EQ(silver.next->name, "Gold");
    EXPECT_EQ(levelNames(silver),
              (std::vector<std::string>{"Direct Referral", "Secondary Referral"}));
    EXPECT_EQ(ratePercentText(silver.levels[0].commissionRate), "10%");
    EXPECT_EQ(ratePercentText(silver.levels[1].commissionRate), "5%");
}

// Fractions are the current value over the target, limited to 1: 5 of 20 members is 0.25, while
// 120000 of 100000 cents gives 1.0 and not 1.2. A bare integer sets only the member target.
// Targets not given fall back to 50 members and 50000 cents, and a target of zero counts as
// reached without dividing by it.
TEST(ReferralTiers, ProgressTargetsAndFractions) {
    struct Case {
        const char* what;
        Json threshold;
        std::int64_t members;
        std::int64_t earned;
        std::int64_t memberTarget;
        double commissionTarget;
        bool memberReached;
        bool commissionReached;
        double memberFraction;
        double commissionFraction;
    };
    const Case cases[] = {
        {"map", Json{{"member", 20}, {"commission", 100000}}, 5, 120000, 20, 100000, false, true,
         0.25, 1.0},
        {"bare integer", Json(30), 15, 10000, 30, 50000, false, false, 0.5, 0.2},
        {"map without values", Json::object(), 60, 0, 50, 50000, true, false, 1.0, 0.0},
        {"zero target", Json{{"member", 0}, {"commission", 0}}, 0, 0, 0, 0, true, true, 1.0, 1.0},
        {"neither", Json("many"), 0, 0, 50, 50000, false, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // Tier 2 of 3 always has a next tier, so every row of the table reaches the checks. The
        // members are split over two levels, for example 5 into 3 and 2, and must be added up
        // again.
        TierInputs in = inputs(2, tierList(3, c.threshold));
        // Members spread over levels: the total is their sum.
        in.countsByLevel = {{0, c.members - c.members / 2}, {1, c.members / 2}};
        in.commissionStats = Json{{"total_earned", c.earned}};
        const auto progress = tierProgress(english(), in);
        ASSERT_TRUE(progress.next.has_value()) << c.what;
        const auto& next = *progress.next;
        EXPECT_EQ(next.totalMembers, c.members) << c.what;
        EXPECT_EQ(next.memberTarget, c.memberTarget) << c.what;
        EXPECT_DOUBLE_EQ(next.commissionTarget, c.commissionTarget) << c.what;
        EXPECT_EQ(next.memberReached, c.memberReached) << c.what;
        EXPECT_EQ(next.commissionReached, c.commissionReached) << c.what;
        EXPECT_DOUBLE_EQ(next.memberFraction, c.memberFraction) << c.what;
        EXPECT_DOUBLE_EQ(next.commissionFraction, c.commissionFraction) << c.what;
    }
}

TEST(ReferralTiers, LevelEntriesReadTheCountsAndCommissions) {
    // A direct rate and five indirect ones give six levels, one more than the levels that have
    // names and colours of their own.
    TierInputs in = inputs(7, tierList(5, Json{{"member", 1}}, Json::array({5, 3, 2, 1, 1})));
    in.countsByLevel = {{0, 4}, {5, 2}};
    in.countsInPeriod = {{0, 1}};
    // The commission map counts levels from 1 with text keys, while the two count maps start at 0.
    // Key \"6\" here and key 5 above therefore mean the same level.
    in.commissionStats = Json{{"by_distance", Json{{"1", 1234}, {"6", 50}}}};
    const auto progress = tierProgress(english(), in);
    ASSERT_EQ(progress.levels.size(), 6u);
    EXPECT_EQ(progress.levels[0].members, 4);
    EXPECT_EQ(progress.levels[0].newThisMonth, 1);
    EXPECT_DOUBLE_EQ(progress.levels[0].commissionCents, 1234);
    EXPECT_EQ(progress.levels[0].color, 0xFF075A4Cu);
    // A level with no entry in the maps reads as zero instead of being left out.
    EXPECT_EQ(progress.levels[1].members, 0);
    // Past the named levels the entry falls back to a general name with its number, a common icon
    // and grey.
    EXPECT_EQ(progress.levels[5].name, "Direct Referral L6");
    EXPECT_EQ(progress.levels[5].icon, "public");
    EXPECT_EQ(progress.levels[5].color, kLevelGrey);
    EXPECT_DOUBLE_EQ(progress.levels[5].commissionCents, 50);

    // An empty tier list is reported by a flag of its own, even though the tier number is valid.
    EXPECT_TRUE(tierProgress(english(), inputs(2, Json::array())).noTiers);
}

TEST(ReferralTiers, NamesIconsAndIndexes) {
    EXPECT_EQ(localizedTierName(english(), "Gold"), "Gold");
    // A name that is not recognised is returned unchanged, so the lower-case form passes through
    // as it is.
    EXPECT_EQ(localizedTierName(english(), "gold"), "gold") << "the whole text, case-sensitively";
    EXPECT_EQ(referralTierIcon("diamond"), "diamond");
    // An unknown icon name gives the common fallback icon.
    EXPECT_EQ(referralTierIcon("crown"), "verified");
    // The index is the tier number less one, held between 0 and 4: tier 3 gives 2, -3 is raised to
    // 0 and 9 is lowered to 4.
    EXPECT_EQ(referralTierIndex(-3), 0u);
    EXPECT_EQ(referralTierIndex(3), 2u);
    EXPECT_EQ(referralTierIndex(9), 4u);
    // Levels count from 1 here. Those outside the palette, 0 below it and 6 above it, share the
    // same grey.
    const std::pair<std::int64_t, std::uint32_t> palette[] = {
        {0, kLevelGrey}, {1, 0xFF075A4C}, {2, 0xFF13795B}, {5, 0xFF79D7CC}, {6, kLevelGrey}};
    for (const auto& [level, colour] : palette)
        EXPECT_EQ(referralLevelColor(level), colour) << level;
}

TEST(ReferralRanking, TopTenByCommissionOverAllLevels) {
    Json levels = Json::array({Json::array(), Json::array(), Json::array()});
    // Deals 15 members in turn over three levels. The last one, i = 14, lands in the third list
    // with a commission of 1400, which is why the third rank below has distance 3.
    for (int i = 0; i < 15; ++i)
        levels[static_cast<std::size_t>(i % 3)].push_back(
            Json{{"commission", i * 100}, {"count", i}});
    levels.push_back(Json::array({Json{{"commission", 99999}}})); // level 4
    levels.push_back("not a list");                               // level 5
    levels.push_back(Json::array({Json{{"commission", 5000}}}));  // level 6
    // The distance is the place in the outer list plus one. The entry that is not a list gives no
    // members but still takes up its place, so the 5000 after it is at distance 6. Of the 17
    // members, the ten with the highest commission remain.
    const auto ranked = rankDownline(Json{{"downline", levels}});
    ASSERT_EQ(ranked.size(), 10u);
    EXPECT_EQ(ranked[0].commissionCents, 99999);
    EXPECT_EQ(ranked[0].distance, 4);
    EXPECT_EQ(ranked[0].count, 0) << "missing count";
    EXPECT_EQ(ranked[1].distance, 6);
    EXPECT_EQ(ranked[1].color, kLevelGrey);
    EXPECT_EQ(ranked[2].commissionCents, 1400);
    EXPECT_EQ(ranked[2].distance, 3);
    for (std::size_t i = 1; i < ranked.size(); ++i)
        EXPECT_GE(ranked[i - 1].commissionCents, ranked[i].commissionCents);
    // A missing downline and an empty one both give an empty ranking.
    EXPECT_TRUE(rankDownline(Json::object()).empty());
    EXPECT_TRUE(rankDownline(Json{{"downline", Json::array()}}).empty());
}

TEST(ReferralRanking, CommissionRowsAndDates) {
    Json history = Json::array();
    // There are more entries than the ten rows allowed. The rows keep the order of the history, so
    // the two entries replaced below come out as rows 0 and 1.
    for (int i = 0; i < 25; ++i)
        history.push_back(Json{{"amount", i}, {"created_at", "2025-03-05T10:00:00Z"}});
    history[0] = Json{{"amount", 990}, {"distance", 2}, {"created_at", "2025-03-05T23:30:00"}};
    // 23:00 at five hours behind UTC is 04:00 on the next day, so the row shows 1 January 2025.
    // The entry has no amount either.
    history[1] = Json{{"distance", 7}, {"created_at", "2024-12-31T23:00:00-05:00"}};
    const auto rows = commissionRows(english(), history);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].levelLabel, "D2");
    EXPECT_EQ(rows[0].color, 0xFF13795Bu);
    EXPECT_EQ(rows[0].amountCents, 990);
    EXPECT_EQ(rows[0].dateText, "5 Mar 2025") << "a local reading as written";
    EXPECT_EQ(rows[1].levelLabel, "D7");
    EXPECT_EQ(rows[1].color, kLevelGrey);
    EXPECT_EQ(rows[1].dateText, "1 Jan 2025") << "an offset time reads as its UTC date";
    EXPECT_EQ(rows[2].levelLabel, "D1") << "no distance counts as level 1";
    // A text that is not a date gives an empty string, not an error.
    EXPECT_EQ(commissionDateText(english(), "yesterday"), "");

    EXPECT_EQ(referralPeriodLabel(english(), "year"), "Year");
    // A period without a text of its own is shown in capitals.
    EXPECT_EQ(referralPeriodLabel(english(), "quarter"), "QUARTER");
    const Json stats{{"total_earned", 5000}, {"this_month", 700}};
    // The month reads this_month and the year reads total_earned. A missing value counts as zero.
    EXPECT_EQ(earningsFigure(stats, "month"), 700);
    EXPECT_EQ(earningsFigure(stats, "year"), 5000);
    EXPECT_EQ(earningsFigure(Json::object(), "month"), 0);
}
