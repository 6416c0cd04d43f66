// A purchase from the shop against the running stand-in: the checkout sheet, a card turned
// into a token at the stand-in's card provider, the payment polled to its end. Afterwards the
// card's number and CVC are searched for in the app's log, the stand-in's request log and the
// preferences file, and must be nowhere.
#include "captured_log.h"
#include "running_standin.h"
#include "service_fixture.h"

#include "api/api_provider.h"
#include "api/endpoint_groups_shop.h"
#include "platform/local_file.h"
#include "platform/preferences_store.h"
#include "platform/settings.h"
#include "platform/shown_text.h"
#include "shell/app_providers.h"
#include "shop/provider_shop_supply.h"
#include "shop/ui/checkout_sheet.h"
#include "shop/ui/purchase_entry.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace corvalin;
using namespace corvalin::api;
using testing_support::findByName;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNumber = "4242424242424242";
constexpr const char* kCvc = "739";

class CheckoutOnStandin : public api_tests::RunningStandin {
protected:
    void SetUp() override {
        api_tests::RunningStandin::SetUp();
        saved_ = platform::appSettings();
        platform::AppSettings settings = saved_;
        settings.cardTokenUrl = standin_->info().value("cardTokenUrl", "");
        settings.hostMappings["cards.corvalin.test"] =
            standin_->info().value("cardHostMapping", "");
        settings.extraCaFile = standin_->caFile();
        platform::setAppSettingsForTesting(settings);
        shop::checkoutEnvironmentFactory() = [this](QWidget* context) {
            auto environment = shop::appCheckoutEnvironment(context);
            environment.timers = &timers_; // the 15-second checks in virtual time
            return environment;
        };
    }
    void TearDown() override {
        shop::checkoutEnvironmentFactory() = shop::appCheckoutEnvironment;
        platform::setAppSettingsForTesting(saved_);
    }

    // The app around a signed-in provider, with the shop's supply over it.
    struct App {
        App(backend::ApiClient& client, const std::string& token, const Json& profile,
            const std::string& folder)
            : prefs(std::filesystem::path(folder) / "preferences.json"),
              session(client, platform::systemTimers()) {
            session.prefs = &prefs;
            session.signIn(token, profile);
            services = std::make_unique<EndpointServices>(session);
            owned = std::make_unique<ApiProvider>(session, *services);
            provider = owned.get();
            host.resize(1280, 900);
            shell::AppProviders::Factories factories;
            factories.createApiProvider = [this](shell::AppProviders&) {
                return shell::ProvidedObject{std::move(owned), {}};
            };
            new shell::AppProviders(std::move(factories), &host);
            (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("en"));
            supply = new shop::ProviderShopSupply(*provider, &host);
            host.show();
        }
        platform::PreferencesStore prefs;
        api_tests::ScriptedSession session;
        std::unique_ptr<EndpointServices> services;
        std::unique_ptr<ApiProvider> owned; // until the app's providers take it
        ApiProvider* provider = nullptr;
        QWidget host;
        shop::ProviderShopSupply* supply = nullptr;
    };

    QWidget* waitForPart(QWidget& host, const std::string& key) {
        QWidget* found = nullptr;
        testing_support::waitFor(
            [&] {
                found = findByName(&host, key);
                return found != nullptr && found->isVisible();
            },
            20s);
        return found;
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        testing_support::drainEvents();
    }
    // Opens the checkout from the shop's purchase road and types the card.
    // Each test buys its own product: the shop lets one product be bought once a second.
    std::shared_ptr<testing_support::TaskOutcome<bool>> payByCard(App& app, const char* number,
                                                                  const char* productId) {
        Json product{{"id", productId}, {"name", "Monthly"}, {"price", 999}, {"period", 30}};
        auto purchase =
            testing_support::startTask(shop::purchaseProduct(&app.host, app.supply, product, 1));
        QWidget* card = waitForPart(app.host, "checkout-method-card");
        EXPECT_NE(card, nullptr);
        if (card == nullptr)
            return purchase;
        click(card);
        click(findByName(&app.host, "checkout-action"));
        auto* numberField = findByName<QLineEdit>(&app.host, "checkout-card-number");
        EXPECT_NE(numberField, nullptr);
        if (numberField == nullptr)
            return purchase;
        numberField->setFocus();
        QTest::keyClicks(numberField, number);
        QTest::keyClicks(findByName<QLineEdit>(&app.host, "checkout-card-expiry"), "1234");
        QTest::keyClicks(findByName<QLineEdit>(&app.host, "checkout-card-cvc"), kCvc);
        auto* pay = findByName<QAbstractButton>(&app.host, "checkout-action");
        EXPECT_TRUE(pay->isEnabled());
        click(pay);
        return purchase;
    }

    shop::CheckoutPanel* panel(App& app) {
        return findByName<shop::CheckoutPanel>(&app.host, "checkout-sheet");
    }

    platform::ManualTimers timers_;
    platform::AppSettings saved_;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CheckoutOnStandin, ACardPurchaseRunsToTheEndAndTheCardIsFoundNowhere) {
    testing_support::CapturedLog log;
    const std::string token = signUp("checkout-card-e2e@example.test");
    client().setToken(token);
    const auto profile = testing_support::runTask(UserApi(client()).getProfile());
    ASSERT_EQ(profile->code, 0) << profile->message;
    testing_support::TempDir folder;
    App app(client(), token, profile->data->toJson(), folder.path());
    const Json issuedBefore = control("/control/payments")["data"]["card_tokens_issued"];

    auto purchase = payByCard(app, kNumber, "2");
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            return panel(app) != nullptr &&
                   panel(app)->controller().state() == shop::PaymentState::polling;
        },
        20s))
        << (panel(app) ? panel(app)->controller().errorText().value_or("") : "no sheet");
    EXPECT_EQ(control("/control/payments")["data"]["card_tokens_issued"].get<int>(),
              issuedBefore.get<int>() + 1);
    timers_.advance(15s); // the status check: the card payment settles
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return panel(app)->controller().state() == shop::PaymentState::success; }, 20s));
    timers_.advance(1s);
    ASSERT_TRUE(testing_support::waitFor([&] { return purchase->done; }, 20s));
    EXPECT_EQ(testing_support::takeOutcome(*purchase), true);

    // The service confirmed the order and holds no trace of the card.
    const auto orders = testing_support::runTask(OrderApi(client()).listOrders());
    ASSERT_TRUE(orders && orders->data && !orders->data->empty());
    EXPECT_EQ(orders->data->back().status, "completed");
    EXPECT_TRUE(log.contains("[Payment] createStripeToken: submitting card to Stripe"));
    EXPECT_TRUE(log.contains("[Payment] createStripeToken response: statusCode=200"));

    app.prefs.flush();
    const std::string requests = standin_->requests().dump();
    const std::string preferences = fileText(folder.path() + "/preferences.json");
    std::string lines;
    for (const std::string& line : log.lines())
        lines += line + "\n";
    for (const std::string& secret : {std::string(kNumber), std::string("4242 4242 4242 4242"),
                                      std::string("cvc"), std::string(kCvc)}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
        EXPECT_EQ(requests.find(secret), std::string::npos) << secret;
        EXPECT_EQ(preferences.find(secret), std::string::npos) << secret;
    }
}

TEST_F(CheckoutOnStandin, ADeclinedCardShowsTheProvidersWordsAndCloseCancelsTheOrder) {
    const std::string token = signUp("checkout-declined-e2e@example.test");
    client().setToken(token);
    const auto profile = testing_support::runTask(UserApi(client()).getProfile());
    ASSERT_EQ(profile->code, 0) << profile->message;
    testing_support::TempDir folder;
    App app(client(), token, profile->data->toJson(), folder.path());

    auto purchase = payByCard(app, "4000000000000002", "1");
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            return panel(app) != nullptr &&
                   panel(app)->controller().state() == shop::PaymentState::error;
        },
        20s));
    // The card provider's own words, shown isolated.
    EXPECT_EQ(findByName<QLabel>(&app.host, "checkout-error-text")->text(),
              corvalin::platform::shownOutsideText("Your card was declined."));
    click(findByName(&app.host, "checkout-cancel")); // "Close": the order is deleted
    ASSERT_TRUE(testing_support::waitFor([&] { return purchase->done; }, 20s));
    EXPECT_EQ(testing_support::takeOutcome(*purchase), false);
    const auto orders = testing_support::runTask(OrderApi(client()).listOrders());
    ASSERT_TRUE(orders && orders->data);
    EXPECT_TRUE(orders->data->empty());
}

} // namespace
