// The membership section's faces and the bonus offers' order, states and texts.
#include "shop/shop_card_rules.h"

#include "api/service_clock.h"
#include "api/time_text.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;
using namespace std::chrono;

namespace {

// Static, so the tests hold a reference to one lasting table and not to a temporary.
const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

// Membership times relative to the fixed wall clock of the test.
class CardRulesTest : public ::testing::Test {
protected:
    // Hours, days and minutes convert to microseconds without loss, so callers pass any of them; a
    // negative offset gives a time in the past.
    std::string at(microseconds offset) const {
        return api::writeTime(api::utcFromMicros(api::systemNow() + offset));
    }
    // Has to be declared before the clock, which is built from it. Members are destroyed in
    // reverse order, so the clock goes first.
    platform::ManualTimers timers;
    api::ScopedRecordClock clock{timers};
};

} // namespace

TEST_F(CardRulesTest, MembershipFaces) {
    struct Case {
        bool signedIn;
        std::optional<Json> membership;
        MembershipFace face;
        std::string title, subtitle, remaining;
        // Rows that name no tone expect calm, which includes the signed-out and expired ones.
        RemainingTone tone = RemainingTone::calm;
    };
    // Being signed out outranks an active membership, and a passed expiry outranks the status.
    // Remaining time is cut to whole units: 6 days 23 hours reads 6 days, 50 minutes 30 seconds
    // reads 50m. By whole days, 3 and 6 are urgent, 14 is soon and 15 is calm. The status makes
    // the title, even an unknown one such as "inactive", while the label only replaces the
    // subtitle; without a status the label makes the title too.
    const std::vector<Case> cases{
        {false, Json{{"status", "active"}}, MembershipFace::signedOut, "", "", ""},
        {true, std::nullopt, MembershipFace::none, "", "", ""},
        {true, Json{{"status", "active"}, {"expired_at", at(-hours(1))}}, MembershipFace::expired,
         "Active Membership", "", ""},
        {true, Json{{"status", "trial"}, {"expired_at", at(-hours(1))}}, MembershipFace::expired,
         "Trial Membership", "", ""},
        {true, Json{{"status", "trial"}, {"expired_at", at(days(3))}}, MembershipFace::trial,
         "Trial Membership", "Trial", "3 days remaining", RemainingTone::urgent},
        {true, Json{{"status", "inactive"}, {"expired_at", at(days(20))}}, MembershipFace::active,
         "inactive Membership", "Active", "20 days remaining"},
        {true,
         Json{{"status", "active"},
              {"status_label", "Gold"},
              {"expired_at", at(days(6) + hours(23))}},
         MembershipFace::active, "Active Membership", "Gold", "6 days remaining",
         RemainingTone::urgent},
        {true, Json{{"status", "active"}, {"expired_at", at(days(14) + minutes(5))}},
         MembershipFace::active, "Active Membership", "Active", "14 days remaining",
         RemainingTone::soon},
        {true, Json{{"status", "active"}, {"expired_at", at(days(15) + minutes(5))}},
         MembershipFace::active, "Active Membership", "Active", "15 days remaining"},
        {true, Json{{"status", "active"}, {"expired_at", at(minutes(50) + seconds(30))}},
         MembershipFace::active, "Active Membership", "Active", "50m remaining",
         RemainingTone::urgent},
        {true, Json{{"status_label", "VIP"}, {"expired_at", at(days(30))}}, MembershipFace::active,
         "VIP Membership", "VIP", "30 days remaining"},
        {true, Json{{"expired_at", at(days(30))}}, MembershipFace::active, "Membership Status",
         "Active", "30 days remaining"},
    };
    for (const Case& c : cases) {
        const MembershipView view = membershipView(english(), c.signedIn, c.membership);
        // The membership is written into each failure message, since the rows have no names of
        // their own.
        const std::string where = c.membership ? c.membership->dump() : "none";
        EXPECT_EQ(view.face, c.face) << where;
        EXPECT_EQ(view.title, c.title) << where;
        EXPECT_EQ(view.subtitle, c.subtitle) << where;
        EXPECT_EQ(view.remaining, c.remaining) << where;
        EXPECT_EQ(view.tone, c.tone) << where;
    }
}

TEST_F(CardRulesTest, DateLinesAndProgress) {
    // A membership without an expiry is treated as having ended at the epoch, which is why the
    // date line shows 1970.
    const MembershipView noExpiry = membershipView(english(), true, Json{{"status", "active"}});
    EXPECT_EQ(noExpiry.face, MembershipFace::expired);
    EXPECT_EQ(noExpiry.dateLine, "Expired on 1/1/1970");

    const MembershipView unreadable =
        membershipView(english(), true, Json{{"status", "active"}, {"expired_at", "soon"}});
    EXPECT_EQ(unreadable.face, MembershipFace::expired) << "an unreadable expiry is no membership";

    const MembershipView running = membershipView(
        english(), true,
        Json{{"status", "active"}, {"updated_at", at(-days(10))}, {"expired_at", at(days(30))}});
    // The bar shows the share of time left, not the share used: the span runs from 10 days ago to
    // 30 days ahead, so 30 / 40 = 0.75.
    EXPECT_NEAR(running.progress, 0.75, 0.001);
    EXPECT_EQ(running.statusIcon, "check_circle");
    const MembershipView noStart =
        membershipView(english(), true, Json{{"status", "active"}, {"expired_at", at(days(30))}});
    EXPECT_EQ(noStart.progress, 0) << "an empty updated_at shows an empty bar";

    // Day, month, year, without leading zeros. Half an hour before midnight UTC, a zone ahead of
    // UTC would already show 5 March, so the expected text keeps the date as the server sent it.
    EXPECT_EQ(formatShortDate(api::parseServerTime("2030-03-04T23:30:00Z")), "4/3/2030");
}

// Only the share bonus is moved, from last to first; the others keep their given order.
TEST(BonusRulesTest, OffersOrderedWithShareFirstAndReferralLeftOut) {
    const Json bonuses =
        Json::array({Json{{"name", "welcome_bonus"}}, Json{{"name", "refer_bonus"}},
                     Json{{"name", "first_payment"}}, Json{{"name", "share_bonus"}}});
    std::vector<std::string> names;
    for (const Json& offer : shopBonusOffers(bonuses))
        names.push_back(offer["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"share_bonus", "welcome_bonus", "first_payment"}));
    // A value that is no array gives no offers.
    EXPECT_TRUE(shopBonusOffers(Json::object()).empty());
}

// Available outranks claimed, as the share_bonus row has both flags set; with neither flag an
// offer is locked. Titles of unknown names are made from the name itself.
TEST(BonusRulesTest, CardStatesTitlesAndPills) {
    struct Case {
        Json offer;
        BonusState state;
        std::string title, pill;
        std::uint32_t accent;
    };
    // The pill turns parts of a day into hours or minutes: 0.5 gives 12h, and 0.01 × 1440 = 14.4
    // gives 14m. From one day up it keeps the fraction, so 1.5 stays 1.5d. Missing days count as
    // 0m.
    const std::vector<Case> cases{
        {Json{{"name", "welcome_bonus"}, {"days", 0.5}, {"available", true}}, BonusState::available,
         "Daily Bonus", "+12h FREE", 0xFF009688},
        {Json{{"name", "share_bonus"}, {"days", 0.25}, {"claimed", true}, {"available", true}},
         BonusState::available, "Share Bonus", "+6h FREE", 0xFF9C27B0},
        {Json{{"name", "first_payment"}, {"days", 0.01}, {"claimed", true}}, BonusState::claimed,
         "First Payment", "+14m FREE", 0xFF9C27B0},
        {Json{{"name", "loyal_USER_bonus"}, {"days", 2}}, BonusState::locked, "Loyal User Bonus",
         "+2d FREE", 0xFF9C27B0},
        {Json{{"name", "x"}, {"days", 1.5}}, BonusState::locked, "X", "+1.5d FREE", 0xFF9C27B0},
        {Json{{"name", "x"}}, BonusState::locked, "X", "+0m FREE", 0xFF9C27B0},
    };
    for (const Case& c : cases) {
        const BonusCardModel model = bonusCardModel(english(), c.offer);
        EXPECT_EQ(model.state, c.state) << c.offer.dump();
        EXPECT_EQ(model.title, c.title) << c.offer.dump();
        EXPECT_EQ(model.pill, c.pill) << c.offer.dump();
        EXPECT_EQ(model.accent, c.accent) << c.offer.dump();
    }
    EXPECT_EQ(titleCaseWords(""), "");
    // Underscores and blanks both separate words, runs of them leave no empty word, and letters
    // after the first are lowered.
    EXPECT_EQ(titleCaseWords("__a  bC_"), "A Bc");
}
