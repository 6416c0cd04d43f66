// The shop against the running stand-in: its plans are listed with the desktop display prices
// that the service's rules announce.
#include "running_standin.h"
#include "service_fixture.h"

#include "api/api_provider.h"
#include "shell/app_providers.h"
#include "shop/product_helper.h"
#include "shop/provider_shop_supply.h"
#include "shop/ui/product_card.h"
#include "shop/ui/shop_screen.h"
#include "texts/localization_scope.h"

using namespace corvalin;
using namespace corvalin::api;
using testing_support::findByName;
using namespace std::chrono_literals;

namespace {

class ShopOnStandin : public api_tests::RunningStandin {
protected:
    void TearDown() override {
        shop::ProductHelper::setDisplayPrices(std::nullopt);
        shop::ProductHelper::setSubscriptionPriceIds(std::nullopt);
    }
};

QString priceOf(QWidget* card, const char* key) {
    auto* painted = dynamic_cast<shop::ProductCardView*>(card);
    return painted != nullptr ? painted->lineText(key).value_or(QString()) : QString();
}

} // namespace

TEST_F(ShopOnStandin, ListsThePlansWithTheirDisplayPrices) {
    const std::string token = signUp("shop-e2e@example.test");
    ASSERT_FALSE(token.empty());
    client().setToken(token);
    const auto profile = testing_support::runTask(UserApi(client()).getProfile());
    ASSERT_EQ(profile->code, 0) << profile->message;
    api_tests::ScriptedSession session(client(), platform::systemTimers());
    session.signIn(token, profile->data->toJson());
    EndpointServices services(session);
    shop::installPriceTables(services);
    auto provider = std::make_unique<ApiProvider>(session, services);
    ApiProvider* raw = provider.get();

    QWidget host;
    host.resize(1280, 900);
    shell::AppProviders::Factories factories;
    factories.createApiProvider = [&provider](shell::AppProviders&) {
        return shell::ProvidedObject{std::move(provider), {}};
    };
    new shell::AppProviders(std::move(factories), &host);
    (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("en"));
    new shop::ShopScreen(&host);
    host.show();

    // The stand-in's Monthly plan: 9.99 in the catalogue, 10.49 on the desktop, US$6.99.
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return priceOf(findByName(&host, "shop-product-2"), "product-price") == "A$10.49"; },
        20s))
        << "products: " << raw->products().size();
    QWidget* monthly = findByName(&host, "shop-product-2");
    EXPECT_EQ(priceOf(monthly, "product-usd-price"), "US$6.99");
    EXPECT_EQ(priceOf(monthly, "product-original-price"), "A$12.99");
    for (const char* id : {"shop-product-1", "shop-product-3", "shop-product-4"})
        EXPECT_NE(findByName(&host, id), nullptr) << id;
    EXPECT_EQ(priceOf(findByName(&host, "shop-product-4"), "product-price"), "A$90.49");

    // After the catalogue the shop goes on to refresh the membership: let every load end
    // before the provider and its client go, twice over a short pause.
    const auto idle = [&] {
        return !raw->membershipLoading() && !raw->isLoading() && !raw->bonusesLoading();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(testing_support::waitFor(idle, 20s));
        testing_support::waitFor([] { return false; }, 300ms);
    }
}
