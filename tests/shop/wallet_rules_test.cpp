// How the wallet reads the service's transactions: direction and signed amount texts,
// colours, labels and descriptions, the product a purchase names, relative times and the
// direction filter.
#include "api/time_text.h"
#include "shop/wallet_rules.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;

namespace {

// The table is static so that the returned reference stays valid for the whole test run.
const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

// One transaction with the readings expected of it. Amounts are in cents. The direction and the
// signed amount are separate fields because a zero amount has a direction but no sign of its own.
struct AmountCase {
    const char* name;
    Json transaction;
    bool credit;
    std::int64_t signedAmount;
    const char* text;
    std::uint32_t color;
};

class TransactionAmount : public ::testing::TestWithParam<AmountCase> {};

// A type of debit or credit decides the direction and the amount gives only the size: a credit of
// -500 reads as +500. Without such a type the sign of the amount decides, and zero counts as
// credit.
TEST_P(TransactionAmount, SignFollowsTheTypeBeforeTheAmount) {
    const auto& c = GetParam();
    EXPECT_EQ(isCreditTransaction(c.transaction), c.credit);
    EXPECT_EQ(signedTransactionAmount(c.transaction), c.signedAmount);
    EXPECT_EQ(signedAmountText(c.transaction), c.text);
    EXPECT_EQ(transactionColor(c.transaction), c.color);
}

// The less obvious rows: "withdrawal" is neither debit nor credit, so -60000 makes it a debit by
// sign. A debit without an amount stays a debit in colour, yet its text is "+A$0.00" because zero
// is not negative. 12.5 cents rounds to 13, shown as A$0.13. An amount held as text is not parsed
// and counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionAmount,
    ::testing::Values(
        AmountCase{"DebitPositive", Json{{"type", "debit"}, {"amount", 500}}, false, -500,
                   "-A$5.00", kDebitColor},
        AmountCase{"CreditNegative", Json{{"type", "credit"}, {"amount", -500}}, true, 500,
                   "+A$5.00", kCreditColor},
        AmountCase{"UntypedNegative", Json{{"amount", -500}}, false, -500, "-A$5.00", kDebitColor},
        AmountCase{"UntypedZero", Json{{"amount", 0}}, true, 0, "+A$0.00", kCreditColor},
        AmountCase{"TypeAnyCase", Json{{"type", "DEBIT"}, {"amount", 1250}}, false, -1250,
                   "-A$12.50", kDebitColor},
        AmountCase{"OtherType", Json{{"type", "withdrawal"}, {"amount", -60000}}, false, -60000,
                   "-A$600.00", kDebitColor},
        AmountCase{"NoAmount", Json{{"type", "debit"}}, false, 0, "+A$0.00", kDebitColor},
        AmountCase{"Fraction", Json{{"amount", 12.5}}, true, 13, "+A$0.13", kCreditColor},
        AmountCase{"AmountText", Json{{"amount", "500"}}, true, 0, "+A$0.00", kCreditColor}),
    [](const auto& info) { return std::string(info.param.name); });

// The list colours by direction, the detail sheet does not follow it for a zero amount, so the two
// functions cannot replace each other. The magnitude text leaves the sign out even for a debit.
TEST(TransactionDetail, ZeroCreditIsGreenInTheListAndRedInTheSheet) {
    const Json zero{{"type", "credit"}, {"amount", 0}};
    EXPECT_EQ(transactionColor(zero), kCreditColor);
    EXPECT_EQ(transactionDetailColor(zero), kDebitColor);
    EXPECT_EQ(transactionMagnitudeText(Json{{"type", "debit"}, {"amount", 1250}}), "A$12.50");
}

struct ReasonCase {
    const char* reason;
    const char* label;
    const char* icon;
};

class TransactionReason : public ::testing::TestWithParam<ReasonCase> {};

// Known reasons match in any letter case. An unknown one keeps its own spelling as the label and
// gets the receipt icon, as "Refund_Manual" shows. The label function takes the bare reason, the
// icon function the whole transaction.
TEST_P(TransactionReason, LabelAndIconByLowerCaseReason) {
    const auto& c = GetParam();
    EXPECT_EQ(transactionTypeLabel(english(), c.reason), c.label);
    EXPECT_EQ(transactionIcon(Json{{"reason", c.reason}}), c.icon);
}

// No name generator is given here, so failures are reported by the index of the case, and
// inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionReason,
    ::testing::Values(ReasonCase{"purchase", "Purchase", "shopping_cart"},
                      ReasonCase{"Purchase", "Purchase", "shopping_cart"},
                      ReasonCase{"withdrawal", "Withdraw", "remove_circle_outline"},
                      ReasonCase{"deposit", "Deposit", "add_circle_outline"},
                      ReasonCase{"commission", "Referral Reward", "redeem"},
                      ReasonCase{"commission_reversal", "Referral Reward Reversed", "redeem"},
                      ReasonCase{"promo_cashback", "Promo-Cashback", "card_giftcard"},
                      ReasonCase{"Refund_Manual", "Refund_Manual", "receipt"},
                      ReasonCase{"", "", "receipt"}));

// The reference is split at commas and the parts are not trimmed, so " product:42" does not start
// with the prefix. The first match wins. A bare "product:" gives an empty id, which differs from
// having no product part at all.
TEST(TransactionReference, FirstPartStartingWithProductNamesIt) {
    EXPECT_EQ(productIdFromReference("order:9,product:42"), "42");
    EXPECT_EQ(productIdFromReference("order:9, product:42"), std::nullopt) << "leading blank";
    EXPECT_EQ(productIdFromReference("product:1,product:2"), "1");
    EXPECT_EQ(productIdFromReference("product:"), "");
    EXPECT_EQ(productIdFromReference(""), std::nullopt);
}

TEST(TransactionDescription, OnlyAnExactPurchaseOfAKnownProductIsNamed) {
    // One id is a number and the other a text, while ids taken from a reference are texts. The
    // reference "product:42" must therefore still find the numeric 42.
    const Json products =
        Json::array({Json{{"id", 42}, {"name", "Monthly"}}, Json{{"id", "7"}, {"name", ""}}});
    const auto describe = [&](Json transaction, const Json& list) {
        return transactionDescription(english(), transaction, list);
    };
    EXPECT_EQ(describe({{"reason", "purchase"}, {"reference", "order:9,product:42"}}, products),
              "Purchase: Monthly Package");
    // The label lookup ignores case but the product lookup does not: a capital P still reads
    // "Purchase", without the package name.
    EXPECT_EQ(describe({{"reason", "Purchase"}, {"reference", "product:42"}}, products),
              "Purchase");
    EXPECT_EQ(describe({{"reason", "purchase"}, {"reference", "product:99"}}, products),
              "Purchase");
    EXPECT_EQ(describe({{"reason", "purchase"}, {"reference", "product:7"}}, products), "Purchase")
        << "a product without a name";
    EXPECT_EQ(describe({{"reason", "purchase"}, {"reference", "product:42"}}, Json::array()),
              "Purchase");
    EXPECT_EQ(describe({{"reason", "promo_cashback"}}, products), "Promo-Cashback");
    EXPECT_EQ(describe(Json::object(), products), "");
}

class RelativeTime : public ::testing::Test {
protected:
    // Writes the moment as service time text and lets the function parse it back, so each case
    // covers the reading as well as the counting.
    std::string ago(std::chrono::seconds span) {
        return relativeTimeText(api::writeTime(api::utcFromMicros(now - span)), now);
    }
    // A fixed present keeps the results independent of the clock.
    api::Microseconds now = api::parseTimeStrict("2026-03-01T12:00:00Z").wall;
};

TEST_F(RelativeTime, CountsWholeUnitsWithoutAnHourSingular) {
    using namespace std::chrono;
    // The spans sit on or next to the points where the unit changes, and units are cut off, not
    // rounded: 90 minutes is 1 hour, 29 days are 4 weeks (29 / 7), 364 days are 12 months (364 /
    // 30), and 365 days start the years. Hours keep their plural even for one.
    const std::pair<seconds, const char*> cases[] = {
        {seconds(59), "Just now"},          {minutes(1), "1 min ago"},
        {minutes(59), "59 min ago"},        {minutes(90), "1 hours ago"},
        {hours(23), "23 hours ago"},        {hours(24), "Yesterday"},
        {hours(24 * 2), "2 days ago"},      {hours(24 * 6), "6 days ago"},
        {hours(24 * 7), "1 week ago"},      {hours(24 * 8), "1 week ago"},
        {hours(24 * 29), "4 weeks ago"},    {hours(24 * 30), "1 month ago"},
        {hours(24 * 364), "12 months ago"}, {hours(24 * 365), "1 year ago"},
        {hours(24 * 730), "2 years ago"},
    };
    for (const auto& [span, text] : cases)
        EXPECT_EQ(ago(span), text) << span.count() << " s";
}

TEST_F(RelativeTime, ReadsZonelessTimesAsUtcAndKeepsUnreadableOnes) {
    EXPECT_EQ(relativeTimeText("2026-03-01 10:00:00", now), "2 hours ago");
    EXPECT_EQ(relativeTimeText("2026-03-01T10:00:00", now), "2 hours ago");
    // Text that cannot be parsed is shown as it came, while an empty or absent time gives an empty
    // text.
    EXPECT_EQ(relativeTimeText("yesterday-ish", now), "yesterday-ish");
    EXPECT_EQ(relativeTimeText("", now), "");
    EXPECT_EQ(relativeTimeText(std::nullopt, now), "");
    EXPECT_EQ(relativeTimeText("2026-03-02T12:00:00Z", now), "Just now") << "a future time";
}

TEST(TransactionFilter, KeepsTheServiceOrderAndUntypedZeroAsIncome) {
    // Ids 1 and 3 have signs that contradict their types, so the type must win: 1 is a debit and 3
    // a credit. Ids 2 and 4 have no type, so the amount decides: 0 is income and -1 an expense.
    const Json list = Json::array(
        {Json{{"id", 1}, {"type", "debit"}, {"amount", 5}}, Json{{"id", 2}, {"amount", 0}},
         Json{{"id", 3}, {"type", "credit"}, {"amount", -5}}, Json{{"id", 4}, {"amount", -1}}});
    const auto ids = [](const Json& kept) {
        std::vector<int> out;
        for (const Json& t : kept)
            out.push_back(t["id"].get<int>());
        return out;
    };
    EXPECT_EQ(ids(filterTransactions(list, WalletFilter::all)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ids(filterTransactions(list, WalletFilter::credit)), (std::vector<int>{2, 3}));
    EXPECT_EQ(ids(filterTransactions(list, WalletFilter::debit)), (std::vector<int>{1, 4}));
    // A null value instead of an array is accepted and gives an empty result.
    EXPECT_TRUE(filterTransactions(Json(), WalletFilter::all).empty());
}

} // namespace
