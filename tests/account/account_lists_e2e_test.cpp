// The account, devices and orders pages against the running stand-in through the real
// provider: remove a second device from its sheet, cancel a pending order from its sheet, and
// delete an e-mail account with the mailed code, after which the stand-in refuses its token.

#include "pages_on_standin.h"

#include "account/ui/account_screen.h"
#include "account/ui/devices_screen.h"
#include "account/ui/orders_screen.h"
#include "api/api_provider.h"
#include "api/api_service.h"
#include "api/endpoint_groups_shop.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/code_input.h"
#include "shell/ui/kwt_messenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace corvalin;
using namespace std::chrono_literals;
using testing_support::findByName;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

// A second machine for the account. The test later looks up its serial, which differs from the
// "pages-e2e-pc" that SetUp starts the pages with, so the two entries can be told apart.
const Json kSecondPc{{"name", "Laptop"}, {"serial", "pages-e2e-laptop"}, {"system", "macos"}};

// Each test signs up an address of its own, so devices, orders and deletion in one test do not
// touch the account of another. Actions go through real widgets in the window, and results are
// read back from the provider and the message board.
class AccountListsOnStandin : public account_tests::PagesOnStandin {
protected:
    void SetUp() override {
        PagesOnStandin::SetUp();
        startPages("pages-e2e-pc");
    }

    // Signs a new e-mail account up through the provider (the code read from the stand-in).
    void signUp(const std::string& address) {
        // The provider layer makes the provider at its first lookup.
        shell::findAppObject(&window, shell::AppObjectKind::apiProvider);
        ASSERT_TRUE(provider);
        // The order is fixed: the code has to be requested before mailedCode can read it.
        // value_or(false) makes a task that ended without a result count as a refusal.
        ASSERT_TRUE(runTask(provider->sendRegistrationCode(address, kPassword)).value_or(false))
            << provider->lastError().value_or("");
        api::RegistrationExtras extras;
        extras.code = mailedCode(address);
        ASSERT_TRUE(runTask(provider->registerAccount(address, kPassword, extras)).value_or(false))
            << provider->lastError().value_or("");
    }
    // Adding the widget to the window's layout makes the window its parent, so the window deletes
    // the screen and callers keep a plain pointer. Draining events lets the work posted by showing
    // run before the test goes on.
    template <class Screen> Screen* open(Screen* screen) {
        window.layout()->addWidget(screen);
        screen->show();
        testing_support::drainEvents();
        return screen;
    }
    // Returns null until a sheet is up, so tests poll it first and click afterwards. The
    // visibility check skips a button of the same name that is still in the widget tree but
    // hidden.
    QPushButton* sheetAction() {
        for (auto* button : window.findChildren<QPushButton*>(QStringLiteral("sheet-action")))
            if (button->isVisibleTo(&window))
                return button;
        return nullptr;
    }
    // The text is copied out, so the result outlives a change of the current message. With no
    // message the result is empty and equals no string, which lets the waits below simply keep
    // polling.
    std::optional<std::string> message() {
        const auto& current = shell::KwtMessenger::of(&window).board().current();
        return current ? std::optional<std::string>(current->text) : std::nullopt;
    }
    // The result points at the entry instead of copying it, so use it before the device list
    // changes. An entry without a serial reads as an empty string and does not match.
    const Json* deviceWithSerial(const std::string& serial) {
        for (const Json& device : provider->devices())
            if (device.value("serial", std::string()) == serial)
                return &device;
        return nullptr;
    }

    static constexpr const char* kPassword = "secret-1x";
};

TEST_F(AccountListsOnStandin, SecondDeviceIsRemovedFromItsSheet) {
    const std::string address = "pages-devices@example.test";
    signUp(address);
    // This login goes straight to the API rather than through the provider, so the account gains a
    // device without the provider taking part.
    const auto second =
        runTask(api::AuthApi(client()).login(kSecondPc, address, std::nullopt, kPassword));
    ASSERT_TRUE(second && second->code == 0);
    // The laptop's sign-in took over the shared client: the page's provider signs in again.
    ASSERT_TRUE(runTask(provider->login(address, kPassword, std::nullopt, {})).value_or(false))
        << provider->lastError().value_or("");

    // Opening the page is what brings the list in; two entries are expected, this program's own
    // device and the laptop.
    auto* screen = open(new account::DevicesScreen(env()));
    ASSERT_TRUE(waitFor([&] { return provider->devices().size() == 2; }))
        << provider->lastError().value_or("");
    const Json* laptop = deviceWithSerial("pages-e2e-laptop");
    ASSERT_NE(laptop, nullptr);
    screen->showDeviceDetails(*laptop);
    ASSERT_TRUE(waitFor([&] { return sheetAction() != nullptr; }));
    EXPECT_EQ(sheetAction()->text(), "Remove Device");
    QTest::mouseClick(sheetAction(), Qt::LeftButton);
    // The list is checked right after this wait without further polling, so the provider's list
    // has to be up to date by the time the message appears.
    ASSERT_TRUE(waitFor([&] { return message() == "Device removed successfully"; }))
        << message().value_or("<none>");
    EXPECT_EQ(provider->devices().size(), 1u);
    EXPECT_EQ(deviceWithSerial("pages-e2e-laptop"), nullptr);
}

TEST_F(AccountListsOnStandin, PendingOrderIsCancelledFromItsSheet) {
    signUp("pages-orders@example.test");
    ASSERT_TRUE(testing_support::runVoidTask(provider->loadCatalog()));
    // Guards the access to the first product on the next line.
    ASSERT_FALSE(provider->products().empty());
    const std::string productId = provider->products()[0]["id"].get<std::string>();
    // The order is made behind the provider's back, so it can only show up in provider->orders()
    // once the page has loaded them.
    const auto created = runTask(api::OrderApi(client()).createOrder(productId, 1));
    ASSERT_TRUE(created && created->code == 0);

    auto* screen = open(new account::OrdersScreen(env()));
    ASSERT_TRUE(waitFor([&] { return provider->orders().size() == 1; }))
        << provider->lastError().value_or("");
    // A copy, because the cancellation empties the list this entry comes from.
    const Json order = provider->orders()[0];
    ASSERT_EQ(order.value("status", std::string()), "pending");
    screen->showOrderDetails(order);
    ASSERT_TRUE(waitFor([&] { return sheetAction() != nullptr; }));
    EXPECT_EQ(sheetAction()->text(), "Cancel Order");
    QTest::mouseClick(sheetAction(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return message() == "Order cancelled successfully"; }))
        << message().value_or("<none>");
    EXPECT_TRUE(provider->orders().empty()) << "the stand-in drops a cancelled unpaid order";
}

TEST_F(AccountListsOnStandin, EmailAccountIsDeletedWithTheMailedCodeAndItsTokenRefused) {
    const std::string address = "pages-delete@example.test";
    signUp(address);
    // Kept from before the deletion, since signing out leaves the provider without a session and
    // the last check needs the old token.
    const std::string token = service->token.value_or("");
    ASSERT_FALSE(token.empty());

    open(new account::AccountScreen(env()));
    QTest::mouseClick(findByName<QWidget>(&window, "account-delete-action"), Qt::LeftButton);
    testing_support::drainEvents();
    // The named widget wraps the real input, so the line edit inside it has to be found to receive
    // the keys.
    auto* field = findByName<QWidget>(&window, "delete-password")->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, kPassword);
    QTest::mouseClick(findByName<QAbstractButton>(&window, "delete-continue"), Qt::LeftButton);
    // The cells already exist while the password step is showing, so finding them proves nothing;
    // the wait for visibility is what shows that the code step was reached and the code can be
    // read.
    auto* cells = findByName<shell::CodeInput>(&window, "delete-code");
    ASSERT_TRUE(waitFor([&] { return cells->isVisibleTo(&window); }))
        << provider->lastError().value_or("") << message().value_or("");
    QApplication::clipboard()->setText(QString::fromStdString(mailedCode(address)));
    cells->focusFirst();
    // Pasting into the first cell fills in the whole code. No verify button is pressed: the
    // completed code starts the deletion by itself.
    QTest::keySequence(cells->cell(0), QKeySequence::Paste);
    ASSERT_TRUE(waitFor([&] { return !provider->isAuthenticated(); }))
        << provider->lastError().value_or("");
    // Signed out by the deletion, the page first goes to the profile's login guide; the
    // deletion's own way to the profile follows its message.
    EXPECT_TRUE(waitFor([&] { return router->location().text() == "/profile"; }))
        << router->location().text();
    EXPECT_EQ(message(), "Account deleted successfully");

    // Puts the old token back on the client, so the profile request is made as the deleted
    // account.
    client().setToken(token);
    EXPECT_EQ(runTask(api::UserApi(client()).getProfile())->code, 401)
        << "the deleted account's token is refused";
}

} // namespace
