// The account, devices and orders pages offscreen, found by element key, over scripted ports
// beside an app root: the states of each page, the deletion in both modes, the removal of a
// device and the cancellation of an order.

#include "account/account_page_flow.h"
#include "account/scripted_account_ports.h"
#include "account/ui/account_screen.h"
#include "account/ui/devices_screen.h"
#include "account/ui/orders_screen.h"
#include "account/ui/painted_list_card.h"
#include "platform/timers.h"
#include "shell/app_objects.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/app_root.h"
#include "shell/ui/code_input.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/scroll_lists.h"
#include "test_helpers.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

using namespace corvalin;
using namespace corvalin::shell;
using namespace std::chrono_literals;
using account::ScriptedAccountDetails;
using account::ScriptedAccountLists;
using account::ScriptedCall;

class PagesFixture : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    OfflineAppObjects objects{std::filesystem::path(dir.path()) / "app"};
    platform::ManualTimers timers;
    TapDebouncer taps{timers};
    ScriptedAccountDetails* details = nullptr;
    ScriptedAccountLists* lists = nullptr;
    std::unique_ptr<AppRoot> root;
    QWidget* stage = nullptr;

    void SetUp() override {
        KwtMessenger::setTimers(&timers);
        AppRootHost host;
        host.providers.createCacheStore = cacheStoreFactory(objects.parts());
        host.providers.createKwtProvider = [](AppProviders&) {
            return ProvidedObject{std::make_unique<QObject>(), {}};
        };
        host.providers.createApiProvider = [this](AppProviders& layer) {
            auto api = std::make_unique<QObject>();
            details = new ScriptedAccountDetails(api.get());
            details->fillSampleMember();
            lists = new ScriptedAccountLists(api.get());
            lists->fillSampleDevices(3);
            lists->fillSampleProducts();
            lists->fillSampleOrders(8, timers.wallNow());
            layer.obtain(AppObjectKind::cacheStore);
            layer.obtain(AppObjectKind::kwtProvider);
            return ProvidedObject{std::move(api), {}};
        };
        host.session.isAuthenticated = [this](QObject&) { return details->authenticated; };
        host.systemLocale = [] { return texts::AppLocale("en"); };
        host.systemPrefersDark = [] { return false; };
        root = std::make_unique<AppRoot>(std::move(host));
        root->resize(420, 900);
        root->show();
        settle();
        root->router().go("/profile");
        settle();
        stage = new QWidget(root.get());
        stage->setGeometry(root->rect());
        new QVBoxLayout(stage);
        stage->show();
        stage->raise();
    }
    void TearDown() override {
        advance(2s);
        root.reset();
        KwtMessenger::setTimers(nullptr);
    }

    account::AccountEnvironment env() {
        return account::AccountEnvironment{timers, taps, "help@corvalin.test", [] {
                                               static const auto en =
                                                   texts::AppLocalizations::forTable("en");
                                               return en.get();
                                           }};
    }
    template <typename Screen> Screen* mount() {
        auto* screen = new Screen(env(), stage);
        stage->layout()->addWidget(screen);
        screen->show();
        settle();
        return screen;
    }
    void settle() { testing_support::drainEvents(20ms); }
    void advance(std::chrono::milliseconds by) {
        settle();
        timers.advance(by);
        settle();
    }
    // The shown widget of that key (a refreshed page's old parts wait hidden for deletion).
    template <typename W = QWidget> W* shown(const QString& key) {
        for (W* widget : stage->findChildren<W*>(key))
            if (widget->isVisibleTo(stage))
                return widget;
        return nullptr;
    }
    template <typename W = QWidget> std::vector<W*> allShown(const QString& key) {
        std::vector<W*> found;
        for (W* widget : stage->findChildren<W*>(key))
            if (widget->isVisibleTo(stage))
                found.push_back(widget);
        return found;
    }
    QLineEdit* passwordField() {
        QWidget* field = shown(QStringLiteral("delete-password"));
        return field != nullptr ? field->findChild<QLineEdit*>() : nullptr;
    }
    QString text(const QString& key) {
        auto* label = shown<QLabel>(key);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          QPoint(widget->width() / 2, widget->height() / 2));
        settle();
    }
    // The action button of the open sheet (the sheet sits in the window, not on the stage).
    QPushButton* sheetAction() {
        for (auto* button : root->findChildren<QPushButton*>(QStringLiteral("sheet-action")))
            if (button->isVisibleTo(root.get()))
                return button;
        return nullptr;
    }
    std::optional<std::string> message() {
        const auto& current = KwtMessenger::of(root.get()).board().current();
        return current ? std::optional<std::string>(current->text) : std::nullopt;
    }
    std::string location() { return root->router().location().text(); }
};

// --- the account page ------------------------------------------------------------------------

TEST_F(PagesFixture, AccountViewShowsTheDetailsAndCopiesTheWholeKey) {
    mount<account::AccountScreen>();
    EXPECT_EQ(text("account-display-name"), "Ada");
    ASSERT_NE(shown(QStringLiteral("account-row-referral")), nullptr);
    click(shown(QStringLiteral("account-row-uid-copy")));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), details->key);
    EXPECT_EQ(message(), "UID copied to clipboard");

    details->referral.clear();
    details->notify();
    settle();
    EXPECT_EQ(shown(QStringLiteral("account-row-referral")), nullptr);
    EXPECT_NE(shown(QStringLiteral("account-row-membership")), nullptr);
}

TEST_F(PagesFixture, WithoutAProviderTheAccountPageSaysTheServiceIsUnavailable) {
    QWidget lone;
    auto* screen = new account::AccountScreen(env(), &lone);
    lone.resize(400, 700);
    lone.show();
    screen->show();
    settle();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("account-service-unavailable")), nullptr);
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("account-view")));
}

TEST_F(PagesFixture, GuestDeleteActionSignsOutOnThisDeviceAndOpensTheProfile) {
    details->guest = true;
    mount<account::AccountScreen>();
    EXPECT_EQ(text("account-display-name"), "Guest");
    click(shown(QStringLiteral("account-delete-action")));
    advance(10ms);
    EXPECT_EQ(details->calls, (std::vector<ScriptedCall>{{"logoutLocally", {}}}));
    EXPECT_EQ(shown(QStringLiteral("account-delete-page")), nullptr);
    EXPECT_EQ(location(), "/profile");
}

TEST_F(PagesFixture, SigningOutWhileOpenLeadsToTheLoginGuide) {
    mount<account::AccountScreen>();
    details->authenticated = false;
    details->notify();
    advance(10ms);
    EXPECT_EQ(location(), "/profile?showLoginGuide=true");
}

TEST_F(PagesFixture, UsernameAccountDeletesWithThePasswordAlone) {
    details->usernameValue = "adalovelace";
    mount<account::AccountScreen>();
    click(shown(QStringLiteral("account-delete-action")));
    ASSERT_NE(shown(QStringLiteral("account-delete-page")), nullptr);
    EXPECT_NE(shown(QStringLiteral("delete-username-notice")), nullptr);
    QLineEdit* field = passwordField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "secret-pass");
    settle();
    click(shown(QStringLiteral("delete-continue")));
    EXPECT_EQ(details->calls,
              (std::vector<ScriptedCall>{{"deleteUsernameAccount", {"secret-pass"}}}));
    EXPECT_EQ(message(), "Account deleted successfully");
    // The deletion signed the account out: the page leaves for the profile.
    advance(600ms);
    EXPECT_NE(location(), "/user");
}

TEST_F(PagesFixture, EmailAccountConfirmsWithTheMailedCodeAndCancelEmptiesThePassword) {
    mount<account::AccountScreen>();
    click(shown(QStringLiteral("account-delete-action")));
    EXPECT_EQ(shown(QStringLiteral("delete-username-notice")), nullptr);
    // Cancel goes back to the account view and forgets the typed password.
    QTest::keyClicks(passwordField(), "first-try");
    click(shown(QStringLiteral("delete-cancel")));
    ASSERT_NE(shown(QStringLiteral("account-view")), nullptr);
    click(shown(QStringLiteral("account-delete-action")));
    EXPECT_EQ(passwordField()->text(), "");

    QTest::keyClicks(passwordField(), "secret-pass");
    settle();
    click(shown(QStringLiteral("delete-continue")));
    advance(300ms);
    ASSERT_NE(shown(QStringLiteral("delete-code-step")), nullptr);
    EXPECT_EQ(text("delete-code-email"), "ada@example.org");
    EXPECT_NE(shown(QStringLiteral("delete-resend")), nullptr);

    auto* code = shown<shell::CodeInput>(QStringLiteral("delete-code"));
    ASSERT_NE(code, nullptr);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(code->cell(i), static_cast<Qt::Key>(Qt::Key_1 + i));
    timers.advance(600ms);
    click(shown(QStringLiteral("delete-verify")));
    EXPECT_EQ(text("delete-code-error"), "Enter verification code");
    EXPECT_EQ(details->calls.size(), 1u);
    QTest::keyClick(code->cell(5), Qt::Key_6);
    settle();
    EXPECT_EQ(details->calls.back(), (ScriptedCall{"deleteAccount", {"secret-pass", "123456"}}));
}

// --- the devices page -------------------------------------------------------------------------

TEST_F(PagesFixture, DevicesPageListsLoadsAfterTheFirstFrameAndMarksThisDevice) {
    mount<account::DevicesScreen>();
    advance(10ms);
    EXPECT_EQ(lists->calls, (std::vector<ScriptedCall>{{"loadDevices", {}}}));
    EXPECT_EQ(text("devices-count"), "3 / 10");
    EXPECT_EQ(allShown(QStringLiteral("device-card")).size(), 3u);
    std::size_t current = 0;
    for (auto* card : allShown<account::PaintedListCard>(QStringLiteral("device-card")))
        current += card->content().badge == QStringLiteral("Current") ? 1 : 0;
    EXPECT_EQ(current, 1u);
    EXPECT_NE(shown(QStringLiteral("devices-refresh")), nullptr);

    lists->loading = true;
    lists->notify();
    settle();
    EXPECT_NE(shown(QStringLiteral("devices-loading")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("devices-refresh")), nullptr);
}

TEST_F(PagesFixture, DevicesPageShowsTheErrorWithRetryAndTheEmptyState) {
    mount<account::DevicesScreen>();
    lists->error = "Failed to load devices";
    lists->notify();
    settle();
    EXPECT_EQ(text("devices-error-text"), "Failed to load devices");
    lists->calls.clear();
    click(shown(QStringLiteral("devices-error-retry")));
    advance(10ms);
    EXPECT_EQ(lists->calls, (std::vector<ScriptedCall>{{"loadDevices", {}}}));

    lists->deviceList = corvalin::Json::array();
    lists->notify();
    settle();
    EXPECT_EQ(text("devices-empty-title"), "No devices found");
}

TEST_F(PagesFixture, AnotherDeviceIsRemovedFromItsSheetAndThisOneOnlyCloses) {
    auto* screen = mount<account::DevicesScreen>();
    screen->showDeviceDetails(lists->deviceList[0]);
    settle();
    ASSERT_NE(sheetAction(), nullptr);
    EXPECT_EQ(sheetAction()->text(), "Close");
    click(sheetAction());
    advance(1s);
    EXPECT_EQ(sheetAction(), nullptr);

    lists->calls.clear();
    screen->showDeviceDetails(lists->deviceList[1]);
    settle();
    ASSERT_NE(sheetAction(), nullptr);
    EXPECT_EQ(sheetAction()->text(), "Remove Device");
    click(sheetAction());
    advance(10ms);
    EXPECT_EQ(lists->calls, (std::vector<ScriptedCall>{{"removeDevice", {"SN100000001"}}}));
    EXPECT_EQ(message(), "Device removed successfully");
    EXPECT_EQ(allShown(QStringLiteral("device-card")).size(), 2u);
}

// --- the orders page --------------------------------------------------------------------------

TEST_F(PagesFixture, OrdersPageSummarisesFiltersByTabAndShowsTheEmptyStatus) {
    auto* screen = mount<account::OrdersScreen>();
    advance(10ms);
    EXPECT_EQ(lists->calls, (std::vector<ScriptedCall>{{"loadOrders", {}}}));
    EXPECT_EQ(text("orders-count"), "8");
    EXPECT_EQ(screen->list()->itemCount(), 8);
    click(shown(QStringLiteral("orders-tab-pending")));
    EXPECT_EQ(lists->filter, "pending");
    EXPECT_EQ(screen->list()->itemCount(), 2);
    EXPECT_EQ(allShown(QStringLiteral("order-card")).size(), 2u);
    // The summary keeps counting every order.
    EXPECT_EQ(text("orders-count"), "8");

    for (auto& order : lists->orderList)
        order["status"] = "completed";
    lists->notify();
    settle();
    EXPECT_EQ(text("orders-empty-text"), "No Pending orders found");
}

TEST_F(PagesFixture, OrdersPageShowsLoadingOnlyWithoutOrdersThenTheError) {
    mount<account::OrdersScreen>();
    lists->loading = true;
    lists->notify();
    settle();
    // Orders held: the list stays, the header shows the small ring.
    EXPECT_EQ(shown(QStringLiteral("orders-list-loading")), nullptr);
    EXPECT_NE(shown(QStringLiteral("orders-loading")), nullptr);
    EXPECT_FALSE(allShown(QStringLiteral("order-card")).empty());
    lists->orderList = corvalin::Json::array();
    lists->notify();
    settle();
    EXPECT_NE(shown(QStringLiteral("orders-list-loading")), nullptr);
    lists->loading = false;
    lists->error = "Failed to load orders";
    lists->notify();
    settle();
    EXPECT_EQ(text("orders-error-text"), "Failed to load orders");
}

TEST_F(PagesFixture, PendingOrderIsCancelledFromItsSheet) {
    auto* screen = mount<account::OrdersScreen>();
    const corvalin::Json pending = lists->orderList[1];
    ASSERT_EQ(pending["status"], "pending");
    screen->showOrderDetails(lists->orderList[0]);
    settle();
    EXPECT_EQ(sheetAction()->text(), "Close");
    click(sheetAction());
    advance(1s);

    screen->showOrderDetails(pending);
    settle();
    ASSERT_NE(sheetAction(), nullptr);
    EXPECT_EQ(sheetAction()->text(), "Cancel Order");
    click(sheetAction());
    advance(10ms);
    EXPECT_EQ(lists->calls.back(), (ScriptedCall{"cancelOrder", {"ORD-20240001"}}));
    EXPECT_EQ(message(), "Order cancelled successfully");
}

} // namespace
