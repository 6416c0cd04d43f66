// The wallet against the running stand-in: a funded account withdraws through the sheet, the
// service gets one request, and the reloaded wallet shows the available part gone.
#include "provider_on_standin.h"

#include "shell/app_providers.h"
#include "shell/ui/kwt_messenger.h"
#include "shop/ui/wallet_screen.h"
#include "shop/ui/withdrawal_parts.h"
#include "shop/ui/withdrawal_sheet.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace corvalin;
using namespace corvalin::api;
using testing_support::findByName;
using testing_support::waitFor;
using namespace std::chrono_literals;

namespace {

class WalletOnStandin : public api_tests::ProviderOnStandin {};

QString balanceText(QWidget& host) {
    auto* label = findByName<QLabel>(&host, "wallet-balance");
    return label != nullptr ? label->text() : QString();
}

QString figure(QWidget& host, const char* row) {
    QWidget* part = findByName(&host, row);
    auto* value = part != nullptr ? findByName<QLabel>(part, "wallet-figure-value") : nullptr;
    return value != nullptr ? value->text() : QString();
}

void type(QWidget& host, const char* field, const char* text) {
    auto* view = findByName<shop::LabeledField>(&host, field);
    ASSERT_NE(view, nullptr) << field;
    view->input()->setText(text);
}

} // namespace

TEST_F(WalletOnStandin, AWithdrawalLowersTheAvailableBalanceAfterTheReload) {
    const std::string email = "wallet-e2e@example.test";
    signInAs(email);
    const Json funded = control("/control/wallet", "POST",
                                Json{{"account", email}, {"balance", 80000}, {"held", 10000}});
    ASSERT_EQ(funded["code"], 0) << funded.dump();
    ApiProvider* raw = provider.get();

    QWidget host;
    host.resize(1280, 900);
    shell::AppProviders::Factories factories;
    factories.createApiProvider = [this](shell::AppProviders&) {
        return shell::ProvidedObject{std::move(provider), {}};
    };
    new shell::AppProviders(std::move(factories), &host);
    (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("en"));
    new shop::WalletScreen(&host);
    host.show();

    ASSERT_TRUE(waitFor([&] { return balanceText(host) == "A$800.00"; }, 20s))
        << balanceText(host).toStdString();
    EXPECT_EQ(figure(host, "wallet-breakdown-available"), "A$700.00");
    EXPECT_EQ(raw->availableBalance(), 70000);

    QTest::mouseClick(findByName(&host, "wallet-withdraw"), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return findByName(&host, "withdrawal-sheet") != nullptr; }, 20s));
    auto* form = findByName<shop::WithdrawalForm>(&host, "withdrawal-sheet");
    EXPECT_EQ(form->selected().code, "AUD");
    type(host, "withdrawal-field-name", "Jo Citizen");
    type(host, "withdrawal-field-bank1", "062000");
    type(host, "withdrawal-field-bank2", "12345678");
    type(host, "withdrawal-field-address", "1 George St");
    type(host, "withdrawal-field-city", "Sydney");
    type(host, "withdrawal-field-region", "NSW");
    type(host, "withdrawal-field-postcode", "2000");
    findByName<QAbstractButton>(form, "withdrawal-submit")->click();

    ASSERT_TRUE(
        waitFor([&] { return figure(host, "wallet-breakdown-available") == "A$0.00"; }, 20s))
        << figure(host, "wallet-breakdown-available").toStdString();
    EXPECT_EQ(balanceText(host), "A$100.00") << "what clears stays";
    EXPECT_EQ(raw->availableBalance(), 0);
    const auto& shown = shell::KwtMessenger::of(&host).board().current();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Withdrawal request submitted successfully");
    EXPECT_NE(findByName(&host, "wallet-transaction-" +
                                    std::to_string(raw->walletTransactions()[0]["id"].get<int>())),
              nullptr);

    int puts = 0;
    for (const Json& entry : standin_->requests()) {
        if (entry["method"] == "PUT" && entry["path"].get<std::string>().ends_with("/wallet"))
            ++puts;
    }
    EXPECT_EQ(puts, 1) << "one withdrawal reached the service";

    // Let the reloads end before the provider and its client go.
    ASSERT_TRUE(waitFor([&] { return !raw->isLoading(); }, 20s));
    testing_support::waitFor([] { return false; }, 300ms);
}
