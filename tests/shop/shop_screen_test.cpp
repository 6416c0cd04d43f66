// The shop page by element key over a scripted supply: what it lists, its load decisions,
// the membership section following the supply, bonus claims, the plan picker's totals and
// the purchase entry with its sign-in and guest paths.
#include "shop/ui/shop_screen.h"

#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/ui/kwt_messenger.h"
#include "shop/product_helper.h"
#include "shop/scripted_shop_supply.h"
#include "shop/ui/collapsible_section.h"
#include "shop/ui/plan_picker.h"
#include "shop/ui/product_card.h"
#include "shop/ui/purchase_entry.h"
#include "test_helpers.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;
using testing_support::findByName;
using testing_support::waitFor;

namespace {

// A missing label comes back as readable text, so the comparison fails with the key in its message
// instead of crashing on a null pointer.
QString labelText(QObject* root, const char* key) {
    auto* label = findByName<QLabel>(root, key);
    return label != nullptr ? label->text() : QString("<missing %1>").arg(key);
}

// A line of a product card (the card paints its lines).
QString cardLine(QObject* root, const std::string& id, const char* key) {
    // A search for labels would find nothing here, so the text is asked of the card itself. A
    // missing card and a missing line give different texts.
    auto* card = findByName<ProductCardView>(root, "shop-product-" + id);
    if (card == nullptr)
        return QString("<missing card %1>").arg(QString::fromStdString(id));
    return card->lineText(key).value_or(QString("<missing %1>").arg(key));
}

class ShopScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedShopSupply::fillSample(*supply);
        // The seams are global and the purchase tests replace them with lambdas that refer to
        // their own locals. Resetting them here and in TearDown keeps such a lambda from being
        // called in another test.
        purchaseSeams() = defaultPurchaseSeams();
        host.resize(1280, 900);
        shell::AppProviders::Factories factories;
        // The supply is moved out, so this factory can deliver it only once. From then on the
        // provided object owns it, and the tests reach it through the plain pointer.
        factories.createApiProvider = [this](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(ownedSupply), {}};
        };
        // The providers, the scope and the router are children of the host, which deletes them.
        new shell::AppProviders(std::move(factories), &host);
        auto* scope = new texts::LocalizationScope(&host);
        scope->setLocale(texts::AppLocale("en"));
        router = new shell::Router(&host);
        // The probe reads the flag whenever it is asked, so a test can sign the user in or out
        // later.
        router->setSessionProbe([this] { return std::optional<bool>(supply->signedIn); });
    }
    void TearDown() override { purchaseSeams() = defaultPurchaseSeams(); }

    // Whatever the first load should see has to be set in the supply before this call. It returns
    // once that load is done and the events it left behind have been handled.
    ShopScreen& open() {
        screen = new ShopScreen(&host, &timers);
        screen->resize(host.size());
        host.show();
        waitFor([this] { return screen->loader().firstLoadDone(); });
        testing_support::drainEvents();
        return *screen;
    }
    // The text now on the message board, or nothing when no message is showing.
    std::optional<std::string> message() {
        const auto& current = shell::KwtMessenger::of(&host).board().current();
        return current ? std::optional(current->text) : std::nullopt;
    }
    // Takes a product through the same two steps, normalising and then mapping to a card, so the
    // picker gets a full card map. An unknown id gives a null value.
    Json card(const std::string& id) {
        for (const Json& entry : ProductHelper::normalizeProducts(supply->productList))
            if (entry["id"] == id)
                return productCardMap(entry);
        return {};
    }

    // Order matters in these members: the plain pointer is read from the owner declared just
    // before it, and the host, destroyed ahead of the timers, takes the screen with it while they
    // still exist.
    platform::ManualTimers timers;
    std::unique_ptr<ScriptedShopSupply> ownedSupply = std::make_unique<ScriptedShopSupply>();
    ScriptedShopSupply* supply = ownedSupply.get();
    QWidget host;
    shell::Router* router = nullptr;
    ShopScreen* screen = nullptr;
};

} // namespace

TEST_F(ShopScreenTest, ListsTheProductsWithOnlyTheAnnualPlanBadged) {
    open();
    EXPECT_EQ(supply->callCount("loadServiceRules"), 1) << "after the first frame";
    ASSERT_NE(findByName(&host, "shop-membership-card"), nullptr);
    for (const char* id : {"p-week", "p-month", "p-quarter", "p-half", "p-year", "p-two"}) {
        // The test stops on a missing card, because the next check searches inside it.
        ASSERT_NE(findByName(&host, std::string("shop-product-") + id), nullptr) << id;
        EXPECT_NE(findByName<QAbstractButton>(findByName(&host, std::string("shop-product-") + id),
                                              "product-purchase"),
                  nullptr)
            << id;
        // A card without a badge still has the line, only empty; "<missing ...>" would mean the
        // line itself is gone.
        EXPECT_EQ(cardLine(&host, id, "product-badge"),
                  std::string(id) == "p-year" ? "Most Popular" : "")
            << id;
    }
    EXPECT_EQ(cardLine(&host, "p-month", "product-price"), "A$9.99");
    EXPECT_EQ(cardLine(&host, "p-month", "product-original-price"), "A$12.99");
}

TEST_F(ShopScreenTest, ShowsEmptyAndLoadingStates) {
    supply->productList = Json::array();
    supply->bonusList = Json::array();
    open();
    EXPECT_NE(findByName(&host, "shop-no-products"), nullptr);
    EXPECT_NE(findByName(&host, "shop-no-bonuses"), nullptr);
    // The lists stay empty and only the two flags change, so the loading state has to win over the
    // empty one.
    supply->loading = true;
    supply->bonusesBusy = true;
    testing_support::runVoidTask(screen->loadShopData(true));
    testing_support::drainEvents();
    EXPECT_NE(findByName(&host, "shop-products-loading"), nullptr);
    EXPECT_NE(findByName(&host, "shop-bonuses-loading"), nullptr);
}

TEST_F(ShopScreenTest, ReloadKeepsTheCardsUnlessWhatTheyShowChanged) {
    open();
    // QPointer turns null when its widget is deleted. A raw pointer could by chance equal a new
    // card built at the same address and make a rebuilt card look like the old one.
    QPointer<QWidget> monthly = findByName(&host, "shop-product-p-month");
    QPointer<QWidget> share = findByName(&host, "bonus-card-share_bonus");
    ASSERT_NE(monthly, nullptr);
    testing_support::runVoidTask(screen->loadShopData(true));
    testing_support::drainEvents();
    EXPECT_EQ(findByName(&host, "shop-product-p-month"), monthly.data()) << "nothing new";
    EXPECT_EQ(findByName(&host, "bonus-card-share_bonus"), share.data());

    for (Json& product : supply->productList) {
        if (product["id"] == "p-month")
            product["price"] = 1099;
    }
    // The same forced load as before; the only difference is the price of one product, so a new
    // card can only come from that.
    testing_support::runVoidTask(screen->loadShopData(true));
    testing_support::drainEvents();
    EXPECT_NE(findByName(&host, "shop-product-p-month"), monthly.data()) << "built again";
    EXPECT_EQ(cardLine(&host, "p-month", "product-price"), "A$10.99");
}

TEST_F(ShopScreenTest, MembershipSectionFollowsTheSupply) {
    open();
    EXPECT_NE(findByName(&host, "shop-membership-card"), nullptr);
    supply->membershipMap.reset();
    // The map was changed directly, so the signal is sent by hand. The checks follow without
    // handling events, which means the section has to be swapped during the signal itself.
    emit supply->changed();
    EXPECT_NE(findByName(&host, "shop-membership-empty-state"), nullptr);
    EXPECT_EQ(findByName(&host, "shop-membership-card"), nullptr);
}

TEST_F(ShopScreenTest, SignedOutSeesTheInvitationAndBonusesLeadToRegistration) {
    // Set before the page opens, so the first load already runs without a user.
    supply->signedIn = false;
    open();
    ASSERT_NE(findByName(&host, "shop-membership-signed-out-state"), nullptr);
    QWidget* share = findByName(&host, "bonus-card-share_bonus");
    ASSERT_NE(share, nullptr);
    // Searched inside the share card and not in the whole page, so the click belongs to this
    // bonus.
    auto* start = findByName<QAbstractButton>(share, "bonus-get-started");
    ASSERT_NE(start, nullptr);
    start->click();
    EXPECT_EQ(router->location().text(), "/register");
    EXPECT_EQ(supply->callCount("refreshMembership"), 0) << "nobody to refresh";
}

TEST_F(ShopScreenTest, ClaimsAnAvailableBonus) {
    supply->bonusList =
        Json::array({Json{{"name", "welcome_bonus"}, {"days", 1}, {"available", true}},
                     Json{{"name", "promo_bonus"}, {"days", 1}, {"available", true}}});
    open();
    screen->onBonusCardTap(supply->bonusList[0]);
    // The claim runs on after the tap returns, so the test waits for its message.
    ASSERT_TRUE(waitFor([this] { return message().has_value(); }));
    // The supply counts claims by bonus name, which proves that the right one was sent.
    EXPECT_EQ(supply->callCount("claimBonus:welcome_bonus"), 1);
    EXPECT_EQ(message(), "Bonus claimed successfully!");
    supply->claimAnswer = false;
    screen->onBonusCardTap(supply->bonusList[1]);
    // The first message may still be showing, so waiting for just any message would end too early.
    ASSERT_TRUE(waitFor([this] { return message() != "Bonus claimed successfully!"; }));
    EXPECT_EQ(message(), "Failed to claim bonus. Please try again.");
}

TEST_F(ShopScreenTest, ReturningToTheShopAndRefreshingLoad) {
    // Without that plan the filled lists do not hold a load back, so every load that is due can be
    // seen in the counts.
    supply->productList.erase(supply->productList.size() - 1); // no two-year plan
    open();
    // The first frame's load (and the window's first activation, a resume) ran.
    const int afterFirst = supply->callCount("refreshCatalog");
    EXPECT_GE(afterFirst, 1);
    router->go("/dashboard"); // only recorded
    EXPECT_EQ(supply->callCount("refreshCatalog"), afterFirst);
    router->go("/shop");
    // Compared with the count taken after opening, because that number may differ with the
    // window's activation.
    ASSERT_TRUE(waitFor([&] { return supply->callCount("refreshCatalog") == afterFirst + 1; }));
    EXPECT_EQ(supply->callCount("loadCatalog"), afterFirst + 1) << "the two-year plan is missing";

    testing_support::runVoidTask(screen->onPullToRefresh());
    // Pulling to refresh uses the forced catalog call, which the supply counts under a key of its
    // own.
    EXPECT_EQ(supply->callCount("loadCatalog(force)"), 1);
    // One from the first load and one from the pull. The return to "/shop" adds none, as the user
    // is the same and that load is not forced.
    EXPECT_EQ(supply->callCount("refreshMembership"), 2) << "a forced load refreshes it";
}

TEST_F(ShopScreenTest, PlanPickerTotalsAndBounds) {
    open();
    // The two prices differ on purpose: the total has to come from the display price, 3 × 1000 =
    // A$30.00, where the plain price would give A$27.00.
    Json product{
        {"id", "x"}, {"name", "Monthly"}, {"price", 900}, {"displayPrice", 1000}, {"period", 30}};
    auto* picker = new PlanPickerView(product, &host);
    auto* minus = findByName<QAbstractButton>(picker, "plan-picker-minus");
    auto* plus = findByName<QAbstractButton>(picker, "plan-picker-plus");
    // The quantity starts at its lower bound, so there is nothing to take away.
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_EQ(findByName(picker, "plan-picker-save"), nullptr) << "no original price";
    findByName<QAbstractButton>(picker, "plan-picker-pick-3")->click();
    EXPECT_EQ(labelText(picker, "plan-picker-total-amount"), "A$30.00");
    EXPECT_EQ(labelText(picker, "plan-picker-total-duration"), "90 days");
    findByName<QAbstractButton>(picker, "plan-picker-pick-12")->click();
    EXPECT_FALSE(plus->isEnabled());
    // Qt ignores click() on a disabled button, so the quantity has to stay at 12.
    plus->click();
    EXPECT_EQ(picker->model().quantity(), 12);
    EXPECT_EQ(labelText(picker, "plan-picker-quantity-value"), "12");

    // The period is cut to whole days before it is multiplied: two of these read 14 days, not the
    // 15 that 2 × 7.5 would give.
    auto* odd =
        new PlanPickerView(Json{{"price", 500}, {"originalPrice", 1000.0}, {"period", 7.5}}, &host);
    // Each information row has a value with the same key, so the row is found first and then the
    // value inside it.
    EXPECT_EQ(labelText(findByName(odd, "plan-picker-duration"), "info-row-value"), "7 days");
    EXPECT_EQ(labelText(findByName(odd, "plan-picker-save"), "info-row-value"), "50%");
    findByName<QAbstractButton>(odd, "plan-picker-plus")->click();
    EXPECT_EQ(labelText(odd, "plan-picker-total-duration"), "14 days");
}

TEST_F(ShopScreenTest, BuyingFromThePickerOpensTheCheckoutWithTheQuantity) {
    open();
    std::optional<CheckoutOptions> opened;
    // The options come by value, so the coroutine has its own copy. The result is stored in a
    // local of the test, which waits below until the purchase has ended.
    purchaseSeams().openCheckout =
        [&](QWidget*, CheckoutOptions options) -> QCoro::Task<std::optional<Json>> {
        opened = options;
        // Stands for a paid checkout that also credited cashback; after this answer the flow ends
        // at "/wallet".
        co_return Json{{"success", true}, {"cashback_credited", true}};
    };
    screen->openPlanPicker(card("p-quarter"));
    ASSERT_TRUE(waitFor([&] { return findByName(&host, "plan-picker") != nullptr; }));
    findByName<QAbstractButton>(&host, "plan-picker-pick-6")->click();
    findByName<QPushButton>(&host, "sheet-action")->click();
    // Arriving at the wallet marks the end of the flow, so the options, the reloads and the
    // message can be checked after it.
    ASSERT_TRUE(waitFor([&] { return router->location().text() == "/wallet"; }));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->quantity, 6);
    // The price of one unit times the quantity: 2499 × 6 = 14994 cents.
    EXPECT_DOUBLE_EQ(opened->amount, 2499.0 * 6);
    EXPECT_EQ(opened->walletBalance, 1500.0);
    EXPECT_FALSE(opened->isSubscription);
    EXPECT_EQ(opened->product["quantity"], 6);
    EXPECT_EQ(opened->product["billing"], "onetime");
    // At least one and not exactly one, because opening the page has already refreshed the
    // membership.
    for (const char* call : {"refreshMembership", "loadOrders", "loadWallet"})
        EXPECT_GE(supply->callCount(call), 1) << call;
    EXPECT_EQ(message(), "Purchase successful");
}

TEST_F(ShopScreenTest, PurchaseEntrySignInAndGuestPaths) {
    open();
    int checkouts = 0;
    purchaseSeams().openCheckout = [&](QWidget*,
                                       CheckoutOptions) -> QCoro::Task<std::optional<Json>> {
        ++checkouts;
        co_return std::nullopt; // closed without paying
    };
    // A task that yields no value counts as true, so it fails the checks for false below instead
    // of passing as a refusal.
    const auto buy = [&](const char* id) {
        return testing_support::runTask(
                   purchaseProduct(screen, supply, Json{{"id", id}, {"price", 100}}, 2))
            .value_or(true);
    };

    // Signed out, the purchase stops with a message before the guest question or the checkout is
    // reached.
    supply->signedIn = false;
    EXPECT_FALSE(buy("signed-out"));
    EXPECT_EQ(message(), "Please login first to purchase packages");
    EXPECT_EQ(checkouts, 0);

    supply->signedIn = true;
    supply->guest = true;
    int asked = 0;
    purchaseSeams().askGuestToRegister = [&](QWidget*) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    EXPECT_FALSE(buy("guest-cancels"));
    EXPECT_EQ(checkouts, 0);

    // The guest now agrees, which leads to the registration page with the purchase named as its
    // origin.
    purchaseSeams().askGuestToRegister = [&](QWidget*) -> QCoro::Task<bool> { co_return true; };
    std::string pushed;
    // Returning from here stands for the user coming back from that page. The co_return is needed
    // to make the lambda a coroutine at all.
    purchaseSeams().pushAndWait = [&](QWidget*, std::string location) -> QCoro::Task<> {
        pushed = location;
        co_return; // came back still a guest
    };
    EXPECT_FALSE(buy("guest-stays"));
    EXPECT_EQ(pushed, "/register?from=purchase");
    EXPECT_EQ(checkouts, 0);

    purchaseSeams().pushAndWait = [&](QWidget*, std::string) -> QCoro::Task<> {
        // Changed while the purchase is waiting. The checkout opens this time, so the guest state
        // is read again after the return and not remembered from before.
        supply->guest = false; // registered
        co_return;
    };
    EXPECT_FALSE(buy("guest-registers")) << "the checkout closed without paying";
    EXPECT_EQ(checkouts, 1);
    // A checkout closed without paying refreshes nothing.
    EXPECT_EQ(supply->callCount("refreshMembership"), 1) << "only the first load's";

    // The same id again straight away: it is refused before the checkout, so the count stays at 1.
    EXPECT_FALSE(buy("guest-registers")) << "a second tap within a second";
    EXPECT_EQ(checkouts, 1);
}

TEST_F(ShopScreenTest, AFailingCheckoutSaysPurchaseFailed) {
    open();
    purchaseSeams().openCheckout = [](QWidget*,
                                      CheckoutOptions) -> QCoro::Task<std::optional<Json>> {
        // The line after the throw is never reached, but its co_return makes the lambda a
        // coroutine. The exception then travels through the task to whoever awaits it, instead of
        // leaving the plain call.
        throw std::runtime_error("sheet exploded");
        co_return std::nullopt;
    };
    // Compared with false itself, so an empty result would fail: the purchase has to catch the
    // exception and answer normally.
    EXPECT_EQ(testing_support::runTask(
                  purchaseProduct(screen, supply, Json{{"id", "boom"}, {"price", 100}}, 1)),
              false);
    EXPECT_EQ(message(), "Purchase failed");
}

TEST(CollapsibleSectionTest, ATogglesFadesTheContentOutThenHidesItAndBack) {
    // Animations on for this test: the toggle runs its 200 ms turn and fade.
    qputenv("CORVALIN_TEST_MODE", "0");
    shell::ResponsiveMetrics::update(400, 800);
    std::vector<bool> told;
    CollapsibleSection section(QStringLiteral("Bonus"), true,
                               [&](bool open) { told.push_back(open); });
    auto* content = new QLabel(QStringLiteral("cards"));
    section.setContent(content);
    section.resize(400, 300);
    section.show();
    ASSERT_TRUE(content->isVisible());

    section.toggle();
    // The state flips at once while the content follows with the fade, so the two disagree for a
    // moment.
    EXPECT_FALSE(section.isOpen());
    EXPECT_TRUE(content->isVisible()) << "it fades out first";
    EXPECT_TRUE(waitFor([&] { return !content->isVisible(); }));
    EXPECT_EQ(content->graphicsEffect(), nullptr) << "a settled section draws without an effect";

    section.toggle();
    // Visible alone comes too early, as the content shows while it is still growing. The height
    // limit back at Qt's maximum means that the section has settled.
    EXPECT_TRUE(waitFor(
        [&] { return content->isVisible() && content->maximumHeight() == QWIDGETSIZE_MAX; }));
    // One call for each toggle; creating the section open reports nothing.
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    // The variable belongs to the whole process, so it is set back for the tests that run
    // afterwards.
    qputenv("CORVALIN_TEST_MODE", "1");
}

TEST(CheckoutOptionsTest, SubscriptionOnlyForSubscriptionPlans) {
    // Makes "Monthly" the one plan with a subscription price.
    ProductHelper::setSubscriptionPriceIds(Json{{"Monthly", "price_1"}});
    const Json product{{"name", "Monthly"}, {"billing", "subscription"}, {"price", 1000}};
    // The arguments after the product are the unit amount, the wallet balance and the quantity. A
    // subscription ignores the last two: the quantity of 3 becomes 1, the amount stays 1000 and no
    // balance is passed on.
    const CheckoutOptions subscription = makeCheckoutOptions(product, 1000, 500, 3);
    EXPECT_TRUE(subscription.isSubscription);
    EXPECT_EQ(subscription.quantity, 1);
    EXPECT_EQ(subscription.amount, 1000);
    EXPECT_EQ(subscription.planName, "Monthly");
    EXPECT_EQ(subscription.walletBalance, std::nullopt);

    // Still marked as a subscription in its billing field, but "Weekly" has no price id, so it is
    // sold once: 3 × 1000 = 3000, with the wallet balance passed on.
    Json other = product;
    other["name"] = "Weekly";
    const CheckoutOptions oneTime = makeCheckoutOptions(other, 1000, 500, 3);
    EXPECT_FALSE(oneTime.isSubscription);
    EXPECT_EQ(oneTime.amount, 3000);
    EXPECT_EQ(oneTime.walletBalance, 500);
    // The table is static, so it is emptied for the tests that follow.
    ProductHelper::setSubscriptionPriceIds(std::nullopt);
}
