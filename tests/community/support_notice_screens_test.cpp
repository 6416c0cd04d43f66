// The support, notices and rating screens and the notice bell, by element key over a scripted
// port: each face and flow (open and answer a ticket, create one, read, mark all, compose as
// administrator and as user, the bell's count, its pop-up and the stars).
#include "community/notice_popup.h"
#include "community/notice_support_scripted.h"
#include "community/support_desk.h"
#include "community/ui/notice_badge.h"
#include "community/ui/notices_screen.h"
#include "community/ui/rating_dialog.h"
#include "community/ui/support_screen.h"
#include "platform/preferences_store.h"
#include "platform/shown_text.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/responsive_update.h"
#include "shell/user_messages.h"
#include "test_helpers.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;
using testing_support::findByName;
using testing_support::waitFor;

namespace {

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportScreen::setTimers(&timers);
        NoticeBadge::setTimers(&timers);
        NoticePopupShared::instance().reset();
        NoticePopupShared::instance().setPreferences(&preferences);
        shell::setUserMessageSink(
            [this](const shell::UserMessage& message) { messages.push_back(message.text); });
        port->ticketList = ScriptedNoticeSupportPort::sampleTickets();
        host.resize(1000, 800);
        shell::updateResponsiveMetrics(&host);
        shell::AppProviders::Factories factories;
        factories.createApiProvider = [this](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(ownedPort), {}};
        };
        new shell::AppProviders(std::move(factories), &host);
        auto* scope = new texts::LocalizationScope(&host);
        scope->setLocale(texts::AppLocale("en"));
        router = new shell::Router(&host);
        router->setSessionProbe([this] { return std::optional<bool>(port->signedIn); });
    }
    void TearDown() override {
        SupportScreen::setTimers(nullptr);
        NoticeBadge::setTimers(nullptr);
        shell::setUserMessageSink({});
        NoticePopupShared::instance().reset();
        NoticePopupShared::instance().useSharedPreferences();
    }

    template <class Page> Page* open(Page* page) {
        page->setParent(&host);
        page->resize(host.size());
        host.show();
        page->show();
        testing_support::drainEvents(std::chrono::milliseconds(30));
        return page;
    }
    QWidget* find(const std::string& key) {
        testing_support::drainEvents();
        return findByName(&host, key);
    }
    void click(const std::string& key) {
        auto* widget = find(key);
        ASSERT_NE(widget, nullptr) << key;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->click();
        else
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
        testing_support::drainEvents(std::chrono::milliseconds(20));
    }
    std::string windowMessage() {
        const auto& current = shell::KwtMessenger::of(&host).board().current();
        return current ? current->text : "";
    }

    platform::ManualTimers timers;
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("p.json").toStdString()};
    std::unique_ptr<ScriptedNoticeSupportPort> ownedPort =
        std::make_unique<ScriptedNoticeSupportPort>();
    ScriptedNoticeSupportPort* port = ownedPort.get();
    QWidget host;
    shell::Router* router = nullptr;
    std::vector<std::string> messages;
};

bool visible(QWidget* widget) {
    return widget != nullptr && widget->isVisibleTo(widget->window());
}

} // namespace

TEST_F(ScreensTest, SupportListOpensATicketAndAnswersIt) {
    auto* page = open(new SupportScreen());
    ASSERT_TRUE(waitFor([&] { return find("support-ticket-card-104") != nullptr; }));
    EXPECT_NE(find("support-ticket-unread-104"), nullptr) << "an unseen support answer";
    EXPECT_EQ(find("support-ticket-unread-103"), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(find("support-title"))->text(), "Support");

    click("support-ticket-card-104");
    ASSERT_TRUE(waitFor([&] { return visible(find("support-ticket-view")); }));
    // The ticket's number is the service's text, shown isolated.
    EXPECT_EQ(static_cast<QLabel*>(find("support-title"))->text(),
              QStringLiteral("#") + corvalin::platform::shownOutsideText("104"));
    EXPECT_NE(find("support-message-3"), nullptr);
    EXPECT_EQ(find("support-message-0")->property("side"), "user");
    EXPECT_EQ(find("support-message-1")->property("side"), "support");
    EXPECT_TRUE(page->desk()->autoRefreshRunning());

    auto* reply = static_cast<QPlainTextEdit*>(find("support-reply-field"));
    reply->setPlainText("It works now");
    EXPECT_EQ(static_cast<QLabel*>(find("support-reply-counter"))->text(), "12/500");
    click("support-send-button");
    ASSERT_TRUE(waitFor([&] { return find("support-message-4") != nullptr; }));
    EXPECT_EQ(port->calls.back(), "replyToTicket(104|It works now)");
    EXPECT_TRUE(reply->toPlainText().isEmpty());

    click("support-back-button");
    ASSERT_TRUE(waitFor([&] { return !visible(find("support-ticket-view")); }));
    EXPECT_FALSE(page->desk()->autoRefreshRunning());
    EXPECT_EQ(find("support-ticket-unread-104"), nullptr) << "seen once opened";
}

TEST_F(ScreensTest, EmptySupportListLeadsToTheFormAndANewTicketComesFirst) {
    port->ticketList = Json::array();
    auto* page = open(new SupportScreen());
    ASSERT_TRUE(waitFor([&] { return visible(find("support-empty-state")); }));
    click("support-empty-new-ticket");
    auto* tabs = static_cast<QTabBar*>(find("support-tab-bar"));
    EXPECT_EQ(tabs->currentIndex(), 1);

    static_cast<QLineEdit*>(find("support-subject-field"))->setText("VPN drops");
    static_cast<QPlainTextEdit*>(find("support-content-field"))->setPlainText("Every hour.");
    EXPECT_EQ(static_cast<QLabel*>(find("support-subject-counter"))->text(), "9/100");
    port->submitAnswer = Json{{"id", 300},
                              {"subject", "VPN drops"},
                              {"status", "open"},
                              {"content", "Every hour."},
                              {"created_at", "2026-01-01T00:00:00Z"}};
    click("support-submit-button");
    ASSERT_TRUE(waitFor([&] { return find("support-ticket-card-300") != nullptr; }));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(messages.back(), "Your support request has been submitted successfully");
    EXPECT_TRUE(static_cast<QLineEdit*>(find("support-subject-field"))->text().isEmpty());
    (void)page;
}

TEST_F(ScreensTest, NoticesAreReadOneByOneOrAllAtOnce) {
    port->noticeList = ScriptedNoticeSupportPort::sampleNotices(4, 2);
    port->unread = 2;
    open(new NoticesScreen());
    ASSERT_TRUE(waitFor([&] { return find("notice-card-n1") != nullptr; }));
    EXPECT_EQ(port->callCount("loadNotices"), 1) << "after the first frame";
    EXPECT_NE(find("notice-unread-n1"), nullptr);
    EXPECT_EQ(find("notice-unread-n3"), nullptr);
    EXPECT_EQ(find("notice-compose-button"), nullptr) << "not an administrator";

    click("notice-card-n1");
    ASSERT_TRUE(waitFor([&] { return find("notice-unread-n1") == nullptr; }));
    EXPECT_EQ(port->callCount("markNoticeRead(n1)"), 1);
    click("notice-card-n3");
    EXPECT_EQ(port->callCount("markNoticeRead(n3)"), 0) << "a read notice sends nothing";

    click("notice-mark-all-read");
    ASSERT_TRUE(waitFor([&] { return find("notice-mark-all-read") == nullptr; }));
    EXPECT_EQ(find("notice-unread-n2"), nullptr);
}

TEST_F(ScreensTest, EmptyNoticesAndAFailedPull) {
    port->noticeList = Json::array();
    port->loadAnswer = false;
    auto* page = open(new NoticesScreen());
    ASSERT_TRUE(waitFor([&] { return find("notice-empty-state") != nullptr; }));
    EXPECT_EQ(windowMessage(), "") << "the first load shows no message";
    testing_support::runVoidTask(page->load(true));
    EXPECT_EQ(windowMessage(), "Unable to refresh notices.");
}

TEST_F(ScreensTest, AnAdministratorComposesANotice) {
    port->admin = true;
    open(new NoticesScreen());
    ASSERT_TRUE(waitFor([&] { return find("notice-compose-button") != nullptr; }));
    click("notice-compose-button");
    ASSERT_TRUE(waitFor([&] { return visible(find("notice-composer")); }));
    static_cast<QLineEdit*>(find("notice-compose-title"))->setText("  Tiny ");
    static_cast<QPlainTextEdit*>(find("notice-compose-content"))->setPlainText(" 123456789 ");
    click("notice-compose-submit");
    EXPECT_TRUE(visible(find("notice-compose-title-error")));
    EXPECT_TRUE(visible(find("notice-compose-content-error")));
    EXPECT_EQ(static_cast<QLabel*>(find("notice-compose-title-error"))->text(),
              "Use 5–100 characters for the title and at least 10 for the message.");

    static_cast<QLineEdit*>(find("notice-compose-title"))->setText("  Maintenance ");
    static_cast<QPlainTextEdit*>(find("notice-compose-content"))->setPlainText(" 1234567890 ");
    click("notice-compose-submit");
    ASSERT_TRUE(
        waitFor([&] { return port->callCount("publishNotice(Maintenance|1234567890)") == 1; }));
    ASSERT_TRUE(waitFor([&] { return windowMessage() == "Notice sent to all users."; }));
    EXPECT_FALSE(visible(find("notice-composer")));

    click("notice-compose-button");
    ASSERT_TRUE(waitFor([&] { return visible(find("notice-composer")); }));
    click("notice-compose-cancel");
    ASSERT_TRUE(waitFor([&] { return !visible(find("notice-composer")); }));
    EXPECT_EQ(port->calls.back().rfind("publishNotice", 0), 0u) << "nothing more was sent";
}

TEST_F(ScreensTest, BellShowsTheCountOpensTheNoticesAndPopsUpOnce) {
    port->noticeList = ScriptedNoticeSupportPort::sampleNotices(5, 3);
    port->unread = 3;
    auto* badge = open(new NoticeBadge(&host));
    ASSERT_TRUE(waitFor([&] { return find("notice-popup-dialog") != nullptr; }));
    EXPECT_NE(find("notice-popup-item-n1"), nullptr) << "the newest";
    EXPECT_EQ(static_cast<QLabel*>(find("notice-popup-more-unread"))->text(),
              "2 more unread in your inbox");
    EXPECT_EQ(static_cast<QLabel*>(find("notice-unread-badge"))->text(), "3");
    click("notice-popup-close-button");
    ASSERT_TRUE(waitFor([&] { return !visible(find("notice-popup-dialog")); }));
    EXPECT_EQ(port->callCount("loadUnreadNoticeCount"), 1) << "after the first frame";

    port->unread = 100;
    emit port->changed();
    ASSERT_TRUE(waitFor(
        [&] { return static_cast<QLabel*>(find("notice-unread-badge"))->text() == "99+"; }));
    testing_support::drainEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(visible(find("notice-popup-dialog"))) << "every unread notice was shown before";

    click("notice-bell-button");
    EXPECT_EQ(router->location().text(), "/notices");
    port->signedIn = false;
    router->go("/dashboard");
    click("notice-bell-button");
    EXPECT_EQ(router->location().text(), "/login");
    (void)badge;
}

TEST_F(ScreensTest, StarsShowTheStoredRatingAndSendOnATap) {
    port->storedStars = 2;
    open(new QWidget());
    openRatingDialog(&host);
    ASSERT_TRUE(waitFor([&] {
        auto* star = find("rating-star-2");
        return star != nullptr && star->property("filled").toBool() &&
               !find("rating-star-3")->property("filled").toBool();
    }));
    click("rating-star-4");
    ASSERT_TRUE(waitFor([&] { return !visible(find("rating-dialog")); }));
    EXPECT_EQ(port->storedStars, 4);
    EXPECT_EQ(messages.back(), "Thanks for your rating!");
}
