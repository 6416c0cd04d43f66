// ProductHelper: the order, badges and colours of the plans, money texts in both currencies,
// plan names and durations, and the display prices of the service's rules.
#include "shop/product_helper.h"

#include "captured_log.h"
#include "shell/app_locales.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

using namespace corvalin;
using corvalin::shop::ProductHelper;

namespace {

// The table is made on the first call and kept for the life of the process, so the reference
// handed out stays valid after the call and the tests of this file share one table.
const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

// The name is fixed to "Monthly" because the tests that use this builder look at price, period and
// id. Without an original price the key is left out altogether, so the helper meets an absent
// field and not a null one.
Json product(std::string id, double price, double period, std::optional<double> original = {}) {
    Json p{{"id", std::move(id)}, {"name", "Monthly"}, {"price", price}, {"period", period}};
    if (original)
        p["original_price"] = *original;
    return p;
}

// The table's prices restored after each test that sets them.
struct PriceTablesReset {
    // The two tables are static state of ProductHelper. Clearing them in a destructor covers a
    // test that ends early on a failed ASSERT, and keeps one test's prices from reaching the next.
    ~PriceTablesReset() {
        ProductHelper::setDisplayPrices(std::nullopt);
        ProductHelper::setSubscriptionPriceIds(std::nullopt);
    }
};

} // namespace

// Colours go by an entry's position after sorting. The four-product row shows the stops, and other
// counts fall between them: with three products the middle one is halfway between the second and
// third stop, so red is (0x66 + 0xFF) / 2 = 178.5, rounded to 0xB3. With five, entry 1 sits at 1/4
// × 3 = 0.75 of the way from the first stop to the second, so red is 33 + 0.75 × 69 = 84.75, or
// 0x55.
TEST(ProductHelperTest, ColoursAndBadgesForOneToSixProducts) {
    struct Case {
        std::vector<double> prices;
        std::vector<std::uint32_t> colours;
    };
    const std::vector<Case> cases{
        {{500}, {0xFF2196F3}},
        {{500, 900}, {0xFF2196F3, 0xFFF44336}},
        {{500, 900, 1500}, {0xFF2196F3, 0xFFB3B95C, 0xFFF44336}},
        {{1, 2, 3, 4}, {0xFF2196F3, 0xFF66BB6A, 0xFFFFB74D, 0xFFF44336}},
        {{1, 2, 3, 4, 5}, {0xFF2196F3, 0xFF55B28C, 0xFFB3B95C, 0xFFFC9A47, 0xFFF44336}},
        {{1, 2, 3, 4, 5, 6},
         {0xFF2196F3, 0xFF4AACA1, 0xFF85BA64, 0xFFE0B853, 0xFFFB8944, 0xFFF44336}},
    };
    for (const Case& c : cases) {
        // Each product gets its own price as the original price, which makes the discount zero. No
        // discount badge can then be mistaken for the one the dearest entry receives.
        Json list = Json::array();
        // Given dearest first: the result is sorted by price.
        for (auto it = c.prices.rbegin(); it != c.prices.rend(); ++it)
            list.push_back(product("p" + std::to_string(int(*it)), *it, 30, *it));
        const Json entries = ProductHelper::normalizeProducts(list);
        // This must stop the test on a mismatch, since the loop below uses the same index for the
        // entries and for the expected values.
        ASSERT_EQ(entries.size(), c.prices.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]["price"].get<double>(), c.prices[i]);
            EXPECT_EQ(entries[i]["color"].get<std::uint32_t>(), c.colours[i])
                << c.prices.size() << " products, entry " << i;
        }
        EXPECT_EQ(entries.back()["badge"], "Most Popular") << "the dearest, whatever its discount";
    }
    // An empty list and a value that is no list at all both give an empty result, so callers need
    // no check of their own.
    EXPECT_TRUE(ProductHelper::normalizeProducts(Json::array()).empty());
    EXPECT_TRUE(ProductHelper::normalizeProducts(Json("not a list")).empty());
}

TEST(ProductHelperTest, EqualPricesSortByPeriodAndTheFirstIsBothEnds) {
    // The longer plan is given first, so an order that merely kept the input for equal prices
    // would fail here: the period of 30 days has to put "short" ahead of 90.
    const Json entries = ProductHelper::normalizeProducts(
        Json::array({product("long", 1000, 90), product("short", 1000, 30)}));
    EXPECT_EQ(entries[0]["id"], "short");
    EXPECT_EQ(entries[0]["badge"], "Most Popular") << "lowest and highest at once";
    EXPECT_EQ(entries[0]["color"], 0xFF2196F3u);
    EXPECT_EQ(entries[1]["color"], 0xFFF44336u) << "the last index of two";
}

// A product without an original price is measured against 1000 cents for each month of 30 days,
// with the months rounded and at least one. The discount is rounded to a whole percent before the
// limits of 30 and 20 apply, so 29.6 passes as 30 while 19.4 drops to 19 and earns nothing.
TEST(ProductHelperTest, DefaultOriginalPricesAndDiscountBadges) {
    struct Case {
        double price, period;
        // Left empty, the field is missing from the product map; a value of 0.0 is written into
        // it. Both have to lead to the default.
        std::optional<double> original;
        double expectedOriginal;
        // Held as JSON because an entry without a badge carries null and not an empty string.
        Json badge;
    };
    const std::vector<Case> cases{
        {1000, 30, {}, 1000.0, nullptr},      // 10.00 per 30 days, no discount
        {1000, 0, {}, 1000.0, nullptr},       // months clamp to 1
        {1000, 45, {}, 2000.0, "Best Value"}, // 1.5 months round to 2: 50 % off
        {700, 30, {}, 1000.0, "Best Value"},  // 30 %
        {704, 30, {}, 1000.0, "Best Value"},  // 29.6 % rounds to 30
        {806, 30, {}, 1000.0, nullptr},       // 19.4 %
        {800, 30, {}, 1000.0, "Great Deal"},  // 20 %
        {500, 30, 0.0, 1000.0, "Best Value"}, // a zero original counts as absent
        {500, 30, 600.0, 600.0, nullptr},     // 16.7 %
    };
    for (const Case& c : cases) {
        // A dearer product first, so the case is never the highest.
        const Json entries = ProductHelper::normalizeProducts(Json::array(
            {product("top", 99999, 30), product("case", c.price, c.period, c.original)}));
        // The cases cost at most 1000, so sorting puts them ahead of the 99999 product, although
        // that one was listed first.
        const Json& entry = entries[0];
        EXPECT_DOUBLE_EQ(entry["originalPrice"].get<double>(), c.expectedOriginal)
            << c.price << "/" << c.period;
        EXPECT_EQ(entry["badge"], c.badge) << c.price << "/" << c.period;
    }
}

TEST(ProductHelperTest, PurchaseLimitsPassThrough) {
    Json p = product("p", 100, 30);
    p["limit"] = 3;
    p["purchase_count"] = 1;
    // The entry is copied by value, because the returned list is a temporary that is gone at the
    // end of this statement.
    const Json entry = ProductHelper::normalizeProducts(Json::array({p}))[0];
    EXPECT_EQ(entry["limit"], 3);
    EXPECT_EQ(entry["purchase_count"], 1);
    // The product never had a count, and the entry reports that as null, so a reader can tell it
    // from a count of 0.
    EXPECT_TRUE(entry["count"].is_null());
}

TEST(ProductHelperTest, PriceTextsInBothCurrencies) {
    struct Case {
        double cents;
        const char* main;
        const char* usd;
    };
    // Amounts are cents and may carry a fraction: 1234.5 rounds up to 12.35. Thousands are not
    // grouped, and a minus sign stands after the currency prefix.
    for (const Case& c : std::vector<Case>{{1999, "A$19.99", "US$19.99"},
                                           {5, "A$0.05", "US$0.05"},
                                           {100000, "A$1000.00", "US$1000.00"},
                                           {0, "A$0.00", "US$0.00"},
                                           {1234.5, "A$12.35", "US$12.35"},
                                           {-250, "A$-2.50", "US$-2.50"}}) {
        EXPECT_EQ(ProductHelper::formatPrice(c.cents), c.main);
        EXPECT_EQ(ProductHelper::formatUsdPrice(c.cents), c.usd);
    }
    // A table with its own currency word: the word, a blank and the amount; the decimal point
    // never follows the process locale.
    const auto german = texts::AppLocalizations::forTable("de");
    // The prefix is shared display state outside ProductHelper, so a refresh from another table
    // changes the texts of later formatPrice calls.
    shell::refreshCurrencyDisplay(german.get());
    // Read from the shell instead of written out here, so the check holds whatever word the German
    // table has. The copy is needed because the display is refreshed again below.
    const std::string prefix = shell::currencyDisplay().mainPrefix;
    EXPECT_EQ(ProductHelper::formatPrice(1999), prefix + "19.99");
    // Puts the English display back, as other tests expect "A$" and read the same shared state.
    shell::refreshCurrencyDisplay(&english());
    EXPECT_EQ(ProductHelper::formatPrice(1999), "A$19.99");
}

TEST(ProductHelperTest, DisplayStrikeAndUsdPrices) {
    const Json card{{"price", 1000},
                    {"originalPrice", 2000.0},
                    {"displayPrice", 1099},
                    {"displayPriceUsd", 999}};
    // The display price wins over the plain price of 1000. Further down the fallbacks follow: the
    // plain price when there is no display price, then zero.
    EXPECT_EQ(ProductHelper::displayPriceText(card), "A$10.99");
    EXPECT_EQ(ProductHelper::originalPriceText(card), "A$20.00");
    EXPECT_TRUE(ProductHelper::hasDiscount(card));
    // The US price is scaled by the discount and lifted to the next amount ending in 99: 999 ×
    // 2000 / 1000 = 1998, which becomes 1999. Below, 1000 × 1001 / 1000 = 1001 becomes 1099.
    EXPECT_EQ(ProductHelper::usdOriginalPrice(card), 1999);
    EXPECT_EQ(ProductHelper::usdOriginalPriceText(card), "US$19.99");

    EXPECT_EQ(ProductHelper::displayPriceText(Json{{"price", 500}}), "A$5.00");
    EXPECT_EQ(ProductHelper::displayPriceText(Json::object()), "A$0.00");
    EXPECT_FALSE(ProductHelper::hasDiscount(Json{{"price", 500}}));
    // No strike price without a discount, a US price above 0 or a price above 0.
    for (const Json& without :
         {Json{{"price", 1000}, {"originalPrice", 1000}, {"displayPriceUsd", 999}},
          Json{{"price", 1000}, {"originalPrice", 2000}, {"displayPriceUsd", 0}},
          Json{{"price", 1000}, {"originalPrice", 2000}},
          Json{{"price", 0}, {"originalPrice", 2000}, {"displayPriceUsd", 999}},
          Json{{"price", 1000}, {"originalPrice", 2000}, {"displayPriceUsd", "9.99"}}})
        EXPECT_EQ(ProductHelper::usdOriginalPrice(without), std::nullopt) << without.dump();
    // The rounded-up figure never falls below the US price itself.
    EXPECT_EQ(ProductHelper::usdOriginalPrice(
                  Json{{"price", 1000}, {"originalPrice", 1001}, {"displayPriceUsd", 1000}}),
              1099);
    // Reckoned from the plain price: (2000 - 1000) / 2000 is 50 %. The display price of 1099 would
    // have given 45.
    EXPECT_EQ(ProductHelper::discountPercent(card), 50);
    EXPECT_EQ(ProductHelper::discountPercent(Json{{"price", 500}}), 0);
}

TEST(ProductHelperTest, BadgeLabels) {
    const auto& t = english();
    // An absent badge and an empty one both give an empty label.
    EXPECT_EQ(ProductHelper::badgeLabel(t, std::nullopt), "");
    EXPECT_EQ(ProductHelper::badgeLabel(t, ""), "");
    EXPECT_EQ(ProductHelper::badgeLabel(t, "Best Value"), "Best Value");
    EXPECT_EQ(ProductHelper::badgeLabel(t, "MOST_POPULAR"), "Most Popular");
    EXPECT_EQ(ProductHelper::badgeLabel(t, "Great Deal"), "Great Deal");
    EXPECT_EQ(ProductHelper::badgeLabel(t, "best value"), "best value") << "exact comparison";
}

// The unit is the largest that fits and fractions are cut off: 7.5 days reads 7, 0.5 × 24 is 12
// hours, and 0.01 × 1440 = 14.4 reads 14 minutes.
TEST(ProductHelperTest, DurationsBelowADay) {
    const auto& t = english();
    for (const auto& [days, text] :
         std::vector<std::pair<double, std::string>>{{30, "30 days"},
                                                     {1, "1 day"},
                                                     {7.5, "7 days"},
                                                     {0.5, "12 hours"},
                                                     {0.25, "6 hours"},
                                                     {1.0 / 24, "1 hour"},
                                                     {0.01, "14 minutes"},
                                                     {0, "0 minutes"}})
        EXPECT_EQ(ProductHelper::periodDurationText(t, days), text) << days;
}

TEST(ProductHelperTest, PlanNamesAndTheFallbackLogLine) {
    const auto& t = english();
    // Case, blanks, underscores and hyphens do not matter, and "half year" is a further spelling
    // of the same plan.
    for (const char* name : {"Semi Annual", "semi_annual", "SEMI-ANNUAL", "half year"})
        EXPECT_EQ(ProductHelper::getProductName(t, name), "Semi-Annual Package") << name;
    EXPECT_EQ(ProductHelper::getProductName(t, "Monthly"), "Monthly Package");
    EXPECT_EQ(ProductHelper::getProductName(t, "1 Year"), "Annual Package");
    EXPECT_EQ(ProductHelper::getProductName(t, "2 Years"), "2 Year Package");
    EXPECT_EQ(ProductHelper::normalizePlanName("2 Years"), "2years");

    // Capturing starts only here, so the lookups above cannot add to the count below.
    testing_support::CapturedLog log;
    EXPECT_EQ(ProductHelper::getProductName(t, "30 Days"), "30 Days Package");
    EXPECT_TRUE(log.lines().empty()) << "a days plan has its own message";
    // Unlike "30 Days", the lower-case spelling takes the fallback and keeps its own case in the
    // result.
    EXPECT_EQ(ProductHelper::getProductName(t, "30 days"), "30 days Package");
    EXPECT_EQ(ProductHelper::getProductName(t, "Pro"), "Pro Package");
    // One line for "30 days" and one for "Pro". The test has to stop if the count is off, because
    // the next check reads index 1.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1],
              "[Shop] ProductHelper.getProductName: no case for product \"Pro\" (normalised "
              "\"pro\") — falling back to untranslated English. Add a case above and an l10n "
              "key for this plan.");
}

TEST(ProductHelperTest, DisplayPricesFromTheRules) {
    // Declared before the first call that sets a table, so it clears them however the test ends.
    PriceTablesReset reset;
    EXPECT_EQ(ProductHelper::displayPriceOf("Monthly"), std::nullopt) << "empty until set";
    // The last two rows are deliberately malformed: a plan that holds text instead of a map, and a
    // price given as a string. Both must read as having no price, without harming the good row.
    ProductHelper::setDisplayPrices(Json{
        {"Monthly", {{"windows_onetime", 1099}, {"windows_onetime_usd", 749.6}}},
        {"Annual", "not a map"},
        {"Weekly", {{"windows_onetime", "3.99"}}},
    });
    ProductHelper::setSubscriptionPriceIds(Json{{"Monthly", "price_1"}});
    EXPECT_EQ(ProductHelper::displayPriceOf("Monthly"), 1099);
    EXPECT_EQ(ProductHelper::displayPriceUsdOf("Monthly"), 750) << "whole cents, halves away";
    EXPECT_EQ(ProductHelper::displayPriceOf("Annual"), std::nullopt);
    EXPECT_EQ(ProductHelper::displayPriceOf("Weekly"), std::nullopt);
    EXPECT_EQ(ProductHelper::displayPriceOf(std::nullopt), std::nullopt);
    // What makes a subscription plan is an entry in the price id table, whether or not the plan
    // has a display price.
    EXPECT_TRUE(ProductHelper::isSubscriptionPlan("Monthly"));
    EXPECT_FALSE(ProductHelper::isSubscriptionPlan("Annual"));
    EXPECT_FALSE(ProductHelper::isSubscriptionPlan(std::nullopt));
    // Input that is no map empties the table; the prices set before do not linger.
    ProductHelper::setDisplayPrices(Json("garbage"));
    EXPECT_TRUE(ProductHelper::displayPrices().empty());
}
