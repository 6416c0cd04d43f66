// The account, devices and orders pages' pure rules: masks, labels, icons, totals, the
// summary, the relative times and the account page's rows.

#include "account/account_details_rules.h"
#include "account/device_rules.h"
#include "account/list_entrance.h"
#include "account/order_rules.h"
#include "account/profile_rules.h"
#include "account/scripted_account_ports.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvalin::account;
using namespace std::chrono_literals;
using corvalin::Json;
using corvalin::texts::AppLocalizations;

namespace {

const AppLocalizations& en() {
    static const std::unique_ptr<AppLocalizations> table = AppLocalizations::forTable("en");
    return *table;
}

TEST(AccountPagesRules, MaskUserIdShowsTheFirstAndFifthGroupsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "a1b2c3d4-****-0e1f2a3b4c5d"},
        {"a-b-c-d-e-f", "a-****-e"},
        {"12345", "12345"},
        {"a-b-c-d", "a-b-c-d"},
        {"", ""},
    };
    for (const auto& [key, shown] : cases)
        EXPECT_EQ(maskUserId(key), shown) << key;
}

TEST(AccountPagesRules, MaskSerialHidesTheMiddleOfSerialsLongerThanEight) {
    const std::pair<const char*, const char*> cases[] = {
        {"12345678", "12345678"},
        {"ABCDEFGHIJKL", "ABCD\u2022\u2022\u2022\u2022IJKL"},
        {"123456789", "1234\u2022\u2022\u2022\u20226789"},
        {"", ""},
        // Counted in characters: a multi-byte serial is never cut inside a character.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "\u00e9\u00e9\u00e9\u00e9\u2022\u2022\u2022\u2022\u00e9\u00e9\u00e9\u00e9"},
    };
    for (const auto& [serial, shown] : cases)
        EXPECT_EQ(maskSerial(serial), shown) << serial;
}

TEST(AccountPagesRules, PlatformLabelAndIconFollowTheSystemText) {
    struct Case {
        const char* system;
        std::string label;
        DeviceIcon icon;
    };
    // The label compares the whole text; the icon searches parts of it, in order.
    const Case cases[] = {
        {"windows 10.0.19045", "windows 10.0.19045", DeviceIcon::desktopMonitor},
        {"Windows", "Windows", DeviceIcon::desktopMonitor},
        {"LINUX", "Linux", DeviceIcon::desktopMonitor},
        {"ios", "iOS", DeviceIcon::phone},
        {"Android", "Android", DeviceIcon::android},
        {"mac", "macOS", DeviceIcon::genericMobile},
        {"macOS 14", "macOS 14", DeviceIcon::laptop},
        {"mobile", "Mobile", DeviceIcon::genericMobile},
        {"Desktop", "Desktop", DeviceIcon::genericMobile},
        {"Radios", "Radios", DeviceIcon::phone},
        {"", "", DeviceIcon::genericMobile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platformLabel(c.system, en()), c.label) << c.system;
        EXPECT_EQ(deviceIcon(c.system), c.icon) << c.system;
    }
}

TEST(AccountPagesRules, DeviceEntryFallsBackForMissingKeys) {
    const DeviceEntry bare = DeviceEntry::from(Json::object());
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.serial, "");
    EXPECT_FALSE(bare.current);
    const DeviceEntry full = DeviceEntry::from(
        Json{{"name", "PC"}, {"system", "linux"}, {"serial", 42}, {"is_current", true}});
    EXPECT_EQ(full.serial, "42");
    EXPECT_TRUE(full.current);
    EXPECT_EQ(deviceCountText(12, 10), "12 / 10");
}

TEST(AccountPagesRules, OrderStatusLabelsAndStyles) {
    struct Case {
        const char* status;
        std::string label;
        bool styled;
        OrderStatusIcon icon;
    };
    const Case cases[] = {
        {"completed", "Completed", true, OrderStatusIcon::checkCircle},
        {"Complete", "Completed", false, OrderStatusIcon::infoCircle},
        {"pending", "Pending", true, OrderStatusIcon::clock},
        {"Pending", "Pending", true, OrderStatusIcon::clock},
        {"refunded", "Refunded", false, OrderStatusIcon::infoCircle},
        {"expired", "Pending", false, OrderStatusIcon::infoCircle},
        {"", "Pending", false, OrderStatusIcon::infoCircle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderStatusLabel(en(), c.status), c.label) << c.status;
        EXPECT_EQ(orderStatusStyleFor(c.status) != nullptr, c.styled) << c.status;
        EXPECT_EQ(orderStatusIcon(c.status), c.icon) << c.status;
    }
    EXPECT_EQ(orderStatusStyleFor("completed")->primary, 0xFF4CAF50u);
    EXPECT_EQ(orderStatusStyleFor("pending")->primary, 0xFFFF9800u);
}

TEST(AccountPagesRules, OrderTotalsAndNames) {
    const Json products = corvalin::shop::ProductHelper::normalizeProducts(Json::array({
        Json{{"id", "m"}, {"name", "Monthly"}, {"period", 30}, {"price", 999}},
        Json{{"id", "two"}, {"name", ""}, {"period", 730}, {"price", 12000}},
        Json{{"id", "odd"}, {"period", 45}, {"price", 100}},
    }));
    struct Case {
        Json order;
        double total;
        std::string name;
    };
    const Case cases[] = {
        {Json{{"product_id", "m"}}, 999, "Monthly Package"},
        {Json{{"product_id", "m"}, {"amount", 3}}, 2997, "Monthly Package"},
        {Json{{"product_id", "gone"}, {"price", 1999}, {"amount", 2}}, 3998, ""},
        {Json{{"product_id", "gone"}}, 0, ""},
        {Json{{"product_id", "gone"}, {"product_name", "Weekly"}}, 0, "Weekly Package"},
        {Json{{"product_id", "two"}}, 12000, "2 Year Package"},
        {Json{{"product_id", "odd"}}, 100, ""},
        // An amount that is not a whole number counts one unit.
        {Json{{"price", 500}, {"amount", "2"}}, 500, ""},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(orderTotal(c.order, products), c.total) << c.order.dump();
        EXPECT_EQ(orderProductName(en(), c.order, products), c.name) << c.order.dump();
    }
}

TEST(AccountPagesRules, SummaryCountsEveryOrderAndTheExactStatuses) {
    const Json orders = Json::array({
        Json{{"status", "completed"}, {"price", 100}},
        Json{{"status", "Complete"}, {"price", 100}},
        Json{{"status", "pending"}, {"price", 100}, {"id", "p1"}},
        Json{{"status", "Pending"}, {"price", 100}},
        Json{{"status", "refunded"}, {"price", 100}},
        Json{{"price", 100}},
    });
    const OrderSummary summary = summarizeOrders(orders, Json::array());
    EXPECT_EQ(summary.count, 6u);
    EXPECT_DOUBLE_EQ(summary.spentCents, 600);
    EXPECT_EQ(summary.completed, 1u);
    EXPECT_EQ(summary.pending, 1u);
    // Only an exact "pending" with an id offers the cancel action.
    EXPECT_FALSE(orderOffersCancel(orders[0]));
    EXPECT_TRUE(orderOffersCancel(orders[2]));
    EXPECT_FALSE(orderOffersCancel(orders[3]));
    EXPECT_FALSE(orderOffersCancel(Json{{"status", "pending"}}));
}

TEST(AccountPagesRules, RelativeTimeSteps) {
    const auto now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 20} + 12h;
    const auto ago = [&](std::chrono::microseconds by) {
        return std::optional(corvalin::api::utcFromMicros(
            std::chrono::time_point_cast<std::chrono::microseconds>(now - by)));
    };
    const std::pair<std::chrono::microseconds, const char*> cases[] = {
        {59s, "Just now"},
        {61s, "1 min ago"},
        {90min, "1 hours ago"},
        {23h + 59min, "23 hours ago"},
        {24h, "Yesterday"},
        {47h + 59min, "Yesterday"},
        {48h, "2 days ago"},
        {6 * 24h + 23h, "6 days ago"},
        {7 * 24h, "13/3/2024"},
        {15 * 24h + 11h, "5/3/2024"},
        // Later than now reads as now.
        {-3h, "Just now"},
    };
    for (const auto& [by, text] : cases)
        EXPECT_EQ(formatRelativeTime(ago(by), now), text) << by.count();
    EXPECT_EQ(formatRelativeTime(std::nullopt, now), "");
    // A service text without a zone is UTC.
    EXPECT_EQ(formatRelativeTime(corvalin::api::tryParseServerTime("2024-03-20T10:30:00"), now),
              "1 hours ago");
    // Times outside the clock's nanoseconds (1677 to 2262) keep their dates.
    EXPECT_EQ(formatRelativeTime(corvalin::api::tryParseServerTime("1000-01-02T00:00:00"), now),
              "2/1/1000");
    EXPECT_EQ(formatRelativeTime(corvalin::api::tryParseServerTime("2999-01-01T00:00:00"), now),
              "Just now");
}

TEST(AccountPagesRules, AccountRowsForMemberAndGuest) {
    ScriptedAccountDetails port;
    port.fillSampleMember();
    AccountDetails details = accountDetailsOf(port, en());
    EXPECT_EQ(details.avatarLetter, "A");
    EXPECT_TRUE(details.starBadge);
    ASSERT_EQ(details.rows.size(), 6u);
    EXPECT_EQ(details.rows[1].label, "Email");
    EXPECT_EQ(details.rows[1].value, "ada@example.org");
    EXPECT_EQ(details.rows[2].value, "a1b2c3d4-****-0e1f2a3b4c5d");
    EXPECT_EQ(details.rows[2].copyText, port.key);
    EXPECT_EQ(details.rows[3].value, "2024-05-01");
    EXPECT_EQ(details.rows[4].copyText, "ADA2024");
    EXPECT_EQ(details.rows[5].value, "Active");

    // No referral code: five rows; a membership without status and a trial are not active.
    port.referral.clear();
    port.registered = "";
    for (const Json& membership : {Json{{"expired_at", "x"}}, Json{{"status", "trial"}}}) {
        port.membershipValue = membership;
        details = accountDetailsOf(port, en());
        ASSERT_EQ(details.rows.size(), 5u);
        EXPECT_EQ(details.rows[3].value, "-");
        EXPECT_EQ(details.rows[4].value, "Expired");
        EXPECT_EQ(details.rows[4].tone, DetailTone::muted);
        EXPECT_FALSE(details.starBadge);
    }

    port.usernameValue = "adalovelace";
    port.name = "";
    details = accountDetailsOf(port, en());
    EXPECT_EQ(details.avatarLetter, "U");
    EXPECT_EQ(details.rows[1].label, "Username");
    EXPECT_EQ(details.rows[1].value, "adalovelace");

    port.guest = true;
    port.membershipValue = Json{{"status", "active"}};
    details = accountDetailsOf(port, en());
    EXPECT_EQ(details.displayName, "Guest");
    EXPECT_EQ(details.avatarLetter, "");
    EXPECT_EQ(details.rows[1].value, "Not available");
    EXPECT_TRUE(details.membershipActive);
    EXPECT_FALSE(details.starBadge);
    EXPECT_EQ(avatarLetterOf("\u00e9mile"), "\u00c9");
}

TEST(AccountPagesRules, MembershipColourSets) {
    EXPECT_EQ(membershipCardStyle("active")->borderColor, 0x4DFFD700u);
    EXPECT_EQ(membershipCardStyle("expired")->shadowColor, 0x1A000000u);
    EXPECT_EQ(membershipCardStyle("trial")->primary, 0xFF2196F3u);
    EXPECT_EQ(membershipCardStyle("member"), nullptr);
}

} // namespace

namespace {

TEST(AccountPagesRules, StaggeredRowsEnterOneAfterAnother) {
    // The first row over 0-30 % of the run, each next one 8 % later, from the thirteenth on over
    // the last 10 %.
    EXPECT_DOUBLE_EQ(staggeredRowValue(0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(staggeredRowValue(0, 0.3), 1.0);
    EXPECT_GT(staggeredRowValue(0, 0.15), 0.5); // ease-out: past half at half time
    EXPECT_DOUBLE_EQ(staggeredRowValue(1, 0.08), 0.0);
    EXPECT_GT(staggeredRowValue(1, 0.09), 0.0);
    EXPECT_DOUBLE_EQ(staggeredRowValue(12, 0.9), 0.0);
    EXPECT_DOUBLE_EQ(staggeredRowValue(40, 0.9), 0.0);
    EXPECT_GT(staggeredRowValue(40, 0.95), 0.0);
    EXPECT_DOUBLE_EQ(staggeredRowValue(40, 1.0), 1.0);
}

} // namespace
