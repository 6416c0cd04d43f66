// When the shop asks for fresh data: the first-frame load, returns to "/shop", resumes after a
// share, identity changes, the missing two-year plan and the 30-second rule for empty lists.
#include "shop/shop_loader.h"

#include "shop/scripted_shop_supply.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;
using namespace std::chrono_literals;

namespace {

class ShopLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedShopSupply::fillSample(supply);
        // The flag is global and outlives the fixture, so it is cleared before and after each
        // test; a pending share left over would change what onResume answers.
        shareBonusPending() = false;
    }
    void TearDown() override { shareBonusPending() = false; }

    // Runs the load to its end and tells whether it asked for data. A task that yields no value
    // counts as false.
    bool load(bool force = false) {
        return testing_support::runTask(loader.loadShopData(&supply, force)).value_or(false);
    }
    int requests() const {
        int total = 0;
        for (const auto& [call, count] : supply.calls)
            total += count;
        return total;
    }

    // The loader is built from the timers, so they have to be declared before it and are destroyed
    // after it.
    platform::ManualTimers timers;
    ScriptedShopSupply supply;
    ShopLoader loader{timers};
};

} // namespace

TEST_F(ShopLoaderTest, FirstLoadRefreshesTheMembershipThenFilledListsSendNothing) {
    EXPECT_TRUE(load());
    EXPECT_EQ(supply.callCount("refreshCatalog"), 1);
    EXPECT_EQ(supply.callCount("refreshMembership"), 1) << "a new identity";
    EXPECT_EQ(loader.lastIdentity(), "42");
    // The counts are cumulative. Clearing them leaves only what the second load sends.
    supply.calls.clear();
    EXPECT_FALSE(load()) << "both lists filled, the same user and a two-year plan";
    EXPECT_EQ(requests(), 0);
}

TEST_F(ShopLoaderTest, IdentityChangesAndForcedLoads) {
    load();
    supply.calls.clear();
    // This user has no id, so the uuid stands in and the identity changes from "42".
    supply.userMap = Json{{"uuid", "u-2"}, {"email", "b@c.test"}};
    load();
    EXPECT_EQ(supply.callCount("refreshMembership"), 1) << "someone else signed in";
    EXPECT_EQ(loader.lastIdentity(), "u-2");
    supply.calls.clear();
    load(true);
    EXPECT_EQ(supply.callCount("refreshMembership"), 1) << "a forced load always refreshes it";
    supply.calls.clear();
    supply.signedIn = false;
    load(true);
    EXPECT_EQ(supply.callCount("refreshMembership"), 0);
    EXPECT_EQ(loader.lastIdentity(), std::nullopt) << "a signed-out load forgets the user";

    EXPECT_EQ(userIdentity(Json{{"email", "e@x.test"}}), "e@x.test");
    // A null id is passed over just like a missing one. With no usable field at all, a fixed word
    // serves as the identity.
    EXPECT_EQ(userIdentity(Json{{"id", nullptr}, {"email", "e@x.test"}}), "e@x.test");
    EXPECT_EQ(userIdentity(Json::object()), "authenticated");
    EXPECT_EQ(userIdentity(nullptr), "authenticated");
}

TEST_F(ShopLoaderTest, MissingTwoYearPlanLoadsTheCatalogEveryTime) {
    supply.productList.erase(supply.productList.size() - 1); // the 730-day plan
    load();
    supply.calls.clear();
    // The loads are one second apart, far inside the 30 seconds that hold back a retry for empty
    // lists, and both still go out.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(load()) << "no 30-second rule for a missing plan";
        timers.advance(1s);
    }
    EXPECT_EQ(supply.callCount("refreshCatalog"), 2);
    EXPECT_EQ(supply.callCount("loadCatalog"), 2);
    EXPECT_TRUE(hasTwoYearPlan(Json::array({Json{{"period", 730.0}}})));
    // The period has to be a number: the text "730" does not count, and an entry that is no object
    // is skipped.
    EXPECT_FALSE(hasTwoYearPlan(Json::array({Json{{"period", "730"}}, 5})));
}

// On the manual clock, loads go out at 0, 30 and 60 seconds, while those at 0 (the second one) and
// 59 are refused. The wait runs from the last load that went out, and exactly 30 seconds is
// enough.
TEST_F(ShopLoaderTest, EmptyListsRetryAtMostEveryThirtySeconds) {
    load();
    supply.bonusList = Json::array();
    supply.calls.clear();
    EXPECT_FALSE(load()) << "the first load began less than 30 seconds ago";
    timers.advance(30s);
    EXPECT_TRUE(load());
    timers.advance(29s);
    EXPECT_FALSE(load());
    timers.advance(1s);
    EXPECT_TRUE(load());
    EXPECT_EQ(supply.callCount("refreshCatalog"), 2);
    // Same user and no forced load, so the retries leave the membership alone.
    EXPECT_EQ(supply.callCount("refreshMembership"), 0);
}

TEST_F(ShopLoaderTest, ResumeAndRouteHooksActOnlyAfterTheFirstLoad) {
    shareBonusPending() = true;
    EXPECT_EQ(loader.onResume(), ShopLoader::ResumeAction::nothing);
    EXPECT_FALSE(loader.onRouteChanged("/dashboard")) << "and records nothing";
    loader.markFirstLoadDone();
    // The flag set before the first load was not used up by the early resume. It is used once
    // here, so the next resume is an ordinary one.
    EXPECT_EQ(loader.onResume(), ShopLoader::ResumeAction::reloadBonuses);
    EXPECT_FALSE(shareBonusPending());
    EXPECT_EQ(loader.onResume(), ShopLoader::ResumeAction::loadShopData);

    // Had the early "/dashboard" been recorded, this would count as a return to the shop and give
    // true.
    EXPECT_FALSE(loader.onRouteChanged("/shop")) << "the first change only records";
    EXPECT_FALSE(loader.onRouteChanged("/shop?tab=1")) << "between two shop locations";
    EXPECT_FALSE(loader.onRouteChanged("/dashboard"));
    EXPECT_TRUE(loader.onRouteChanged("/shop")) << "back from elsewhere";
}

TEST_F(ShopLoaderTest, HighestPricedEntryTakesTheLastOfEqualTops) {
    const Json entries =
        Json::array({Json{{"id", "a"}, {"price", 100}}, Json{{"id", "b"}, {"price", 900}},
                     Json{{"id", "c"}, {"price", 900}}, Json{{"id", "d"}, {"price", 300}}});
    // The scan keeps an entry only while it is dearer than the next one.
    EXPECT_EQ((*highestPricedEntry(entries))["id"], "c");
    EXPECT_EQ(highestPricedEntry(Json::array()), std::nullopt);
}
