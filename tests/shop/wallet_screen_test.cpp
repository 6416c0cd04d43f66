// The wallet page and the withdrawal sheet by element key over a scripted supply: the
// figures and the breakdown, the filters and states of the list, the detail sheet, the checks
// before the sheet opens, and the sheet's currencies, messages and request.
#include "shop/ui/wallet_screen.h"

#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/kwt_messenger.h"
#include "shop/scripted_wallet_supply.h"
#include "shop/ui/withdrawal_parts.h"
#include "shop/ui/withdrawal_sheet.h"
#include "test_helpers.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvalin;
using namespace corvalin::shop;
using testing_support::findByName;
using testing_support::waitFor;

namespace {

// Every label text inside a part, in tree order.
QStringList textsIn(QWidget* part) {
    // A null part gives an empty list, so a missing widget shows up as a failed expectation and
    // not as a crash.
    QStringList texts;
    if (part != nullptr) {
        for (auto* label : part->findChildren<QLabel*>())
            texts << label->text();
    }
    return texts;
}

// A missing label yields a marker with its key, which cannot equal an expected text and names the
// culprit in the failure output.
QString labelText(QObject* root, const char* key) {
    auto* label = findByName<QLabel>(root, key);
    return label != nullptr ? label->text() : QString("<missing %1>").arg(key);
}

// The assertion leaves only this helper, not the calling test, so a test goes on after a tap on a
// missing widget.
void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

// Fixture that builds the app around the wallet page: providers, English texts, a router and the
// messenger, all on one host widget. Tests shape the supply first and then call open(), or change
// it later and call rebuild(), since the page shows new values only after a load.
class WalletScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedWalletSupply::fillSample(*supply);
        host.resize(1280, 900);
        shell::AppProviders::Factories factories;
        // Moves the supply out of the fixture, so the factory can deliver it once. From then on
        // the tests reach the same object through the raw pointer.
        factories.createApiProvider = [this](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(ownedSupply), {}};
        };
        new shell::AppProviders(std::move(factories), &host);
        (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("en"));
        router = new shell::Router(&host);
        shell::KwtMessenger::setTimers(&timers);
    }
    // The messenger's timers are set statically and would otherwise point at this fixture's member
    // after it is gone.
    void TearDown() override { shell::KwtMessenger::setTimers(nullptr); }

    // Creates the page and waits for its first wallet load. It expects a load count of exactly 1,
    // so it is meant to be called once per test, before other loads. The drained events let the
    // page take in the loaded values.
    WalletScreen& open() {
        screen = new WalletScreen(&host, &timers);
        screen->resize(host.size());
        host.show();
        waitFor([this] { return supply->callCount("loadWallet") == 1; });
        testing_support::drainEvents();
        return *screen;
    }
    // The text of the message now on the board, or nothing when none is shown.
    std::optional<std::string> message() {
        const auto& current = shell::KwtMessenger::of(&host).board().current();
        return current ? std::optional(current->text) : std::nullopt;
    }
    // Runs the page's own reload to its end, so that changes made to the supply become visible.
    void rebuild() {
        testing_support::runVoidTask(screen->loadWallet());
        testing_support::drainEvents();
    }
    // Gives null when no sheet appeared in time, for instance because a check refused; callers
    // assert on the result before using it.
    WithdrawalForm* openSheet() {
        tap(findByName(&host, "wallet-withdraw"));
        waitFor([this] { return findByName(&host, "withdrawal-sheet") != nullptr; });
        return findByName<WithdrawalForm>(&host, "withdrawal-sheet");
    }
    // Looks the field up afresh on each call, which matters after a currency change has altered
    // the set of fields.
    QLineEdit* input(const char* field) {
        auto* view = findByName<LabeledField>(&host, field);
        return view != nullptr ? view->input() : nullptr;
    }
    // An empty text stands for a hidden message as well as a missing label. Visibility is judged
    // relative to the field, so a hidden ancestor further up does not affect the result.
    QString fieldMessage(const char* field) {
        auto* view = findByName(&host, field);
        auto* label = findByName<QLabel>(view, "field-message");
        return label != nullptr && label->isVisibleTo(view) ? label->text() : QString();
    }
    // Needs an open sheet with the Australian fields, since the inputs are used without a null
    // check. The blanks around the name are deliberate: the request must drop them, while the
    // entry itself keeps them.
    void fillAustralian() {
        input("withdrawal-field-name")->setText(" Jo Citizen ");
        input("withdrawal-field-bank1")->setText("062000");
        input("withdrawal-field-bank2")->setText("12345678");
        input("withdrawal-field-address")->setText("1 George St");
        input("withdrawal-field-city")->setText("Sydney");
        input("withdrawal-field-region")->setText("NSW");
        input("withdrawal-field-postcode")->setText("2000");
    }

    // Declared before the host, so the timers outlive the host and the widgets parented to it when
    // the fixture is destroyed.
    platform::ManualTimers timers;
    std::unique_ptr<ScriptedWalletSupply> ownedSupply = std::make_unique<ScriptedWalletSupply>();
    // Initialised from the owner above, so it must stay declared after it. It keeps pointing at
    // the supply once ownership has moved to the provider.
    ScriptedWalletSupply* supply = ownedSupply.get();
    QWidget host;
    shell::Router* router = nullptr;
    WalletScreen* screen = nullptr;
};

} // namespace

TEST_F(WalletScreenTest, ShowsTheBalanceAndWhatStillClears) {
    open();
    EXPECT_EQ(supply->callCount("loadReferralRules"), 1) << "loaded with the wallet";
    QWidget* card = findByName(&host, "wallet-balance-card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(labelText(card, "wallet-balance"), "A$1284.50");
    EXPECT_EQ(labelText(card, "wallet-currency-code"), "AUD");
    // The three lines of the breakdown add up: 1284.50 in total less 300.00 still clearing leaves
    // 984.50 available.
    EXPECT_TRUE(textsIn(findByName(card, "wallet-breakdown-total")).contains("A$1284.50"));
    EXPECT_TRUE(textsIn(findByName(card, "wallet-breakdown-clearing")).contains("A$300.00"));
    EXPECT_TRUE(textsIn(findByName(card, "wallet-breakdown-available")).contains("A$984.50"));
    EXPECT_NE(findByName(card, "wallet-id"), nullptr);

    // With nothing clearing the breakdown disappears, and without an id so does the id line. A
    // single cent clearing brings the breakdown back.
    supply->clearing = 0;
    supply->id.clear();
    rebuild();
    EXPECT_EQ(findByName(&host, "wallet-breakdown"), nullptr);
    EXPECT_EQ(findByName(&host, "wallet-id"), nullptr);
    supply->clearing = 1;
    rebuild();
    EXPECT_NE(findByName(&host, "wallet-breakdown"), nullptr);
}

TEST_F(WalletScreenTest, FiltersByDirectionAndShowsTheListStates) {
    open();
    // Reads the ids off the object names: the prefix "wallet-transaction-" has 19 characters, so
    // mid(19) leaves the id. The closing hyphen in the pattern keeps other names such as
    // "wallet-transactions" out.
    const auto rows = [this] {
        QStringList ids;
        for (auto* row : findByName(&host, "wallet-transactions")
                             ->findChildren<QWidget*>(QRegularExpression("^wallet-transaction-")))
            ids << row->objectName().mid(19);
        return ids;
    };
    EXPECT_EQ(rows(), (QStringList{"9012", "9011", "9010", "9009", "9008", "9007"}));
    QWidget* purchase = findByName(&host, "wallet-transaction-9011");
    EXPECT_EQ(labelText(purchase, "transaction-description"), "Purchase: Monthly Package");
    EXPECT_EQ(labelText(purchase, "transaction-amount"), "-A$9.99");
    EXPECT_EQ(labelText(purchase, "transaction-time"), "5 hours ago");

    tap(findByName(&host, "wallet-filter-credit"));
    EXPECT_EQ(screen->filter(), WalletFilter::credit);
    EXPECT_EQ(rows(), (QStringList{"9012", "9010", "9008"}));
    EXPECT_TRUE(findByName(&host, "wallet-filter-credit")->property("selected").toBool());
    tap(findByName(&host, "wallet-filter-debit"));
    EXPECT_EQ(rows(), (QStringList{"9011", "9009", "9007"}));

    // The debit filter chosen above survives the reload, so a list holding only a credit shows the
    // empty state.
    supply->transactions = Json::array({Json{{"type", "credit"}, {"amount", 5}}});
    rebuild();
    EXPECT_NE(findByName(&host, "wallet-empty"), nullptr) << "no expense left";
    // Loading takes precedence: the filtered list is still empty, but only the loading state may
    // show.
    supply->loading = true;
    rebuild();
    EXPECT_NE(findByName(&host, "wallet-loading"), nullptr);
    EXPECT_EQ(findByName(&host, "wallet-empty"), nullptr);
}

TEST_F(WalletScreenTest, TransactionDetailsInASheet) {
    open();
    tap(findByName(&host, "wallet-transaction-9011"));
    ASSERT_TRUE(waitFor([this] { return findByName(&host, "transaction-details") != nullptr; }));
    QWidget* details = findByName(&host, "transaction-details");
    // The rows share the label name "info-row-value", so the search starts from the row's own key
    // to get the right one.
    const auto value = [details](const char* key) {
        return labelText(findByName(details, key), "info-row-value");
    };
    EXPECT_EQ(value("transaction-detail-id"), "9011");
    EXPECT_EQ(value("transaction-detail-type"), "Purchase");
    EXPECT_EQ(value("transaction-detail-status"), "Completed");
    // The sheet shows the amount without its sign, where the list row for the same purchase reads
    // "-A$9.99".
    EXPECT_EQ(value("transaction-detail-amount"), "A$9.99");
    EXPECT_EQ(value("transaction-detail-reason"), "Purchase: Monthly Package");
    // The creation time is the service's text unchanged, not the relative time of the list. Index
    // 1 is transaction 9011, the second row.
    EXPECT_EQ(value("transaction-detail-created"),
              QString::fromStdString(supply->transactions[1]["created_at"].get<std::string>()));
}

TEST_F(WalletScreenTest, WithdrawChecksSessionRulesAndMinimum) {
    // One cent below the minimum of 50000.
    supply->available = 49999;
    open();
    tap(findByName(&host, "wallet-withdraw"));
    ASSERT_TRUE(waitFor([this] { return message().has_value(); }));
    EXPECT_EQ(message(), "Minimum withdrawal balance: A$500.00");
    EXPECT_EQ(findByName(&host, "withdrawal-sheet"), nullptr);

    supply->rules = Json::object();
    tap(findByName(&host, "wallet-withdraw"));
    // Waits for this particular text because the message of the previous tap may still be current.
    ASSERT_TRUE(waitFor([this] {
        return message() == "Withdrawal fee information not available. Please try again later.";
    }));
    EXPECT_EQ(supply->callCount("loadReferralRules"), 2) << "one more load for the rules";

    // The rules are still empty here, yet the login message appears, so the session is checked
    // before the rules.
    supply->signedIn = false;
    tap(findByName(&host, "wallet-withdraw"));
    ASSERT_TRUE(waitFor([this] { return message() == "Please login to continue"; }));
}

TEST_F(WalletScreenTest, SheetWithdrawsThenReloadsTheWallet) {
    // Chosen for figures that can be followed by hand: A$600.00 less the fee of A$2.00 leaves
    // 598.00, and 598.00 x 0.98 gives the 586.04 shown as received. The rate of 0.98 also appears
    // as the 2% on the chip.
    supply->available = 60000;
    supply->rules["rate_fee_config"] = Json{{"AUD", 0.98}};
    open();
    WithdrawalForm* form = openSheet();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->selected().code, "AUD");
    EXPECT_EQ(labelText(form, "withdrawal-available"), "Available: A$600.00");
    QWidget* summary = findByName(form, "withdrawal-summary");
    EXPECT_EQ(labelText(findByName(summary, "withdrawal-summary-fee"), "summary-value"),
              "- A$2.00");
    EXPECT_EQ(labelText(summary, "withdrawal-conversion-chip"), "AUD 2%");
    EXPECT_EQ(labelText(findByName(summary, "withdrawal-summary-received"), "summary-value"),
              "\u2248 586.04 AUD");
    EXPECT_FALSE(findByName(form, "withdrawal-notice")->isVisibleTo(form)) << "nothing filled yet";

    // The click goes straight to the button under the open sheet, as a quick double tap would.
    tap(findByName(&host, "wallet-withdraw"));
    testing_support::drainEvents();
    EXPECT_EQ(host.findChildren<QWidget*>("withdrawal-sheet").size(), 1)
        << "a second tap opens no second sheet";

    fillAustralian();
    findByName<QAbstractButton>(form, "withdrawal-submit")->click();
    ASSERT_TRUE(waitFor([this] { return message().has_value(); }));
    EXPECT_EQ(message(), "Withdrawal request submitted successfully");
    ASSERT_EQ(supply->withdrawals.size(), 1u);
    // The form joins its entries for the request: the two bank fields become one account, and
    // region and postcode become "NSW 2000". The name arrives trimmed.
    EXPECT_EQ(supply->withdrawals[0].toJson(), (Json{{"name", "Jo Citizen"},
                                                     {"account", "062000 12345678"},
                                                     {"address", "1 George St"},
                                                     {"city", "Sydney"},
                                                     {"post", "NSW 2000"},
                                                     {"target_currency", "AUD"}}));
    // The first load came with the page; the second follows the accepted request.
    ASSERT_TRUE(waitFor([this] { return supply->callCount("loadWallet") == 2; }));
    EXPECT_FALSE(form->isVisible()) << "the sheet closed";
}

TEST_F(WalletScreenTest, SheetShowsMessagesAndSendsNothingWhileAFieldFails) {
    open();
    WithdrawalForm* form = openSheet();
    ASSERT_NE(form, nullptr);
    // Fills only the region, with 21 characters, so the other fields fail for being empty while
    // this one must show no message despite its length.
    input("withdrawal-field-region")->setText(std::string(21, '1').c_str());
    testing_support::runVoidTask(form->submitWithdrawalForm());
    EXPECT_EQ(fieldMessage("withdrawal-field-name"), "Enter account holder name");
    EXPECT_EQ(fieldMessage("withdrawal-field-bank1"), "Required");
    EXPECT_EQ(fieldMessage("withdrawal-field-region"), "")
        << "the state field of AUD has no length limit";
    EXPECT_EQ(fieldMessage("withdrawal-field-postcode"), "Required");
    EXPECT_TRUE(supply->withdrawals.empty());

    // The form is now valid and the refusal comes from the service. The sheet must stay usable:
    // entries kept, button enabled again, and no reload, since the balance has not changed.
    supply->answer = {400, "Unsupported currency"};
    fillAustralian();
    testing_support::runVoidTask(form->submitWithdrawalForm());
    EXPECT_EQ(fieldMessage("withdrawal-field-name"), "");
    EXPECT_EQ(message(), "Unsupported currency");
    EXPECT_NE(findByName(&host, "withdrawal-sheet"), nullptr) << "a refusal keeps the sheet";
    EXPECT_FALSE(form->submitting());
    EXPECT_TRUE(findByName<QAbstractButton>(form, "withdrawal-submit")->isEnabled());
    EXPECT_EQ(input("withdrawal-field-city")->text(), "Sydney") << "entries kept";
    EXPECT_EQ(supply->callCount("loadWallet"), 1) << "no reload";

    // An exception takes the same way out as a refusal: the sheet stays open and the raw error is
    // replaced by its user text.
    supply->onCall = [](const std::string& call) {
        if (call == "withdraw")
            throw std::runtime_error("Exception: insufficient balance");
    };
    testing_support::runVoidTask(form->submitWithdrawalForm());
    EXPECT_EQ(message(), "Insufficient balance to complete this transaction.");
    EXPECT_TRUE(form->isVisible());
}

TEST_F(WalletScreenTest, ChoosingACurrencyEmptiesTheBankFieldsButNotTheName) {
    open();
    WithdrawalForm* form = openSheet();
    ASSERT_NE(form, nullptr);
    fillAustralian();
    // The currency entries live in the chooser's menu, which is there only once it has been
    // opened, so the search starts from the menu and not from the form.
    form->chooser()->toggleMenu();
    ASSERT_NE(form->chooser()->menu(), nullptr);
    tap(findByName(form->chooser()->menu(), "withdrawal-currency-JPY"));
    testing_support::drainEvents();
    EXPECT_EQ(form->selected().code, "JPY");
    // A currency may be offered without being supported: the form then shows a notice and has no
    // submit button at all.
    EXPECT_NE(findByName(form, "withdrawal-unsupported"), nullptr);
    EXPECT_EQ(findByName(form, "withdrawal-submit"), nullptr);

    // Going on from an unsupported currency must bring the fields back. The name survives with its
    // blanks, while the bank and address entries are emptied because their meaning differs by
    // currency. Hong Kong has no postcode field.
    form->selectCurrency(*currencySpecFor("HKD"));
    testing_support::drainEvents();
    EXPECT_EQ(findByName(form, "withdrawal-unsupported"), nullptr);
    EXPECT_EQ(input("withdrawal-field-name")->text(), " Jo Citizen ");
    EXPECT_EQ(input("withdrawal-field-bank1")->text(), "");
    EXPECT_EQ(input("withdrawal-field-city")->text(), "");
    EXPECT_EQ(findByName(form, "withdrawal-field-postcode"), nullptr);
    EXPECT_EQ(labelText(form, "withdrawal-instructions-text"),
              "Enter your Hong Kong bank details. Bank code is a 3-digit number.");

    // The same fields change their role here: the first bank field asks for a phone or email, the
    // name for pinyin, and the address is gone.
    form->selectCurrency(*currencySpecFor("CNY"));
    testing_support::drainEvents();
    EXPECT_EQ(findByName(form, "withdrawal-field-address"), nullptr);
    EXPECT_EQ(input("withdrawal-field-name")->placeholderText(), "Enter name (pinyin)");
    EXPECT_EQ(input("withdrawal-field-bank1")->placeholderText(), "Phone or email");
}

TEST_F(WalletScreenTest, ASheetClosedDuringTheRequestStaysQuiet) {
    open();
    WithdrawalForm* form = openSheet();
    ASSERT_NE(form, nullptr);
    fillAustralian();
    // Keeps the request unanswered, so that the sheet can be closed while it is still under way.
    supply->holdWithdrawal = true;
    EXPECT_FALSE(findByName(form, "withdrawal-notice")->isVisibleTo(form)) << "typing alone";
    findByName<QAbstractButton>(form, "withdrawal-submit")->click();
    // The recorded withdrawal proves that the request has left the form; closing any earlier would
    // test a different case.
    ASSERT_TRUE(waitFor([this] { return supply->withdrawals.size() == 1; }));
    EXPECT_TRUE(form->submitting());
    EXPECT_TRUE(findByName(form, "withdrawal-notice")->isVisibleTo(form))
        << "whole balance to the account above";
    findByName<QAbstractButton>(form, "withdrawal-close")->click();
    testing_support::drainEvents();
    // The answer arrives after the sheet was closed. It must produce neither a message nor a
    // reload, so the load count stays at the 1 from opening the page.
    supply->releaseWithdrawal();
    testing_support::drainEvents();
    EXPECT_EQ(message(), std::nullopt);
    EXPECT_EQ(supply->callCount("loadWallet"), 1);
}

TEST_F(WalletScreenTest, BackReturnsToThePageUnderTheWallet) {
    // Gives the router a signed-in session before it is asked for the wallet route.
    router->setSessionProbe([] { return std::optional<bool>(true); });
    router->go("/shop");
    // Pushing puts the wallet on top of the shop, which gives Back a page to return to. The router
    // only tracks the location here; open() builds the page itself.
    ASSERT_TRUE(router->push("/wallet"));
    open();
    findByName<QAbstractButton>(&host, "wallet-back")->click();
    EXPECT_EQ(router->location().text(), "/shop");
}
