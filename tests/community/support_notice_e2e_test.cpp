// Against the running stand-in: a ticket opened through the support desk receives the
// support side's answer on the open ticket's refresh (its microsecond time becomes the seen
// mark), and a notice an administrator publishes pops up once for another account.
#include "provider_on_standin.h"

#include "community/notice_popup.h"
#include "community/provider_notice_support_port.h"
#include "community/support_desk.h"
#include "community/support_rules.h"
#include "shell/user_messages.h"
#include "texts/app_localizations.h"

using namespace api_tests;
using namespace corvalin::community;
using testing_support::runTask;
using testing_support::waitFor;

namespace {

class SupportNoticesOnStandin : public ProviderOnStandin {
protected:
    void SetUp() override {
        ProviderOnStandin::SetUp();
        shell::setUserMessageSink(
            [this](const shell::UserMessage& message) { messages.push_back(message.text); });
        NoticePopupShared::instance().reset();
    }
    void TearDown() override {
        shell::setUserMessageSink({});
        NoticePopupShared::instance().reset();
        NoticePopupShared::instance().useSharedPreferences();
        ProviderOnStandin::TearDown();
    }

    std::unique_ptr<texts::AppLocalizations> en = texts::AppLocalizations::forTable("en");
    std::vector<std::string> messages;
};

// A second signed-in account with a client, session and provider of its own.
struct SecondAccount {
    std::unique_ptr<backend::ApiClient> client;
    std::unique_ptr<ScriptedSession> session;
    std::unique_ptr<EndpointServices> services;
    std::unique_ptr<ApiProvider> provider;
};

} // namespace

TEST_F(SupportNoticesOnStandin, ATicketReceivesTheSupportAnswerOnRefresh) {
    const std::string email = "support-e2e@example.test";
    signInAs(email);
    ASSERT_TRUE(provider);
    ProviderNoticeSupportPort port(*provider, store.get());
    platform::ManualTimers deskTimers;
    QObject page;
    SupportDesk desk(&port, *en, deskTimers, &page);

    ASSERT_TRUE(testing_support::runVoidTask(desk.loadTickets()));
    EXPECT_TRUE(desk.tickets().empty());
    ASSERT_TRUE(testing_support::runVoidTask(
        desk.submitTicket("Cannot connect", "The tunnel stops after a minute.")));
    ASSERT_EQ(desk.tickets().size(), 1u) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(messages.back(), "Your support request has been submitted successfully");
    desk.openTicketView(desk.tickets().at(0));
    EXPECT_EQ(desk.messages().size(), 1u);

    const Json answered = control("/control/support/reply", "POST",
                                  Json{{"account", email}, {"text", "We are looking into it."}});
    ASSERT_EQ(answered["code"], 0) << answered.dump();

    // The open ticket refreshes itself after 10 seconds.
    deskTimers.advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitFor([&] { return desk.messages().size() == 2; }));
    EXPECT_EQ(desk.messages().back()["txt"], "We are looking into it.");
    EXPECT_EQ(desk.messages().back()["from"], "admin");
    EXPECT_EQ(ticketStatusText(*desk.openTicket()), "admin_responded");

    // The seen mark is the answer's own time, to the microsecond, so nothing is unread.
    const std::string answerTime = desk.messages().back()["time"];
    const auto seen = store->ticketSeenTimes();
    const std::string id = ticketIdText(*desk.openTicket());
    ASSERT_EQ(seen.count(id), 1u);
    EXPECT_EQ(api::tryParseServerTime(seen.at(id))->wall,
              api::tryParseServerTime(answerTime)->wall);
    EXPECT_FALSE(anyUnreadAdminReply(store->supportTickets(), seen));
    EXPECT_TRUE(anyUnreadAdminReply(store->supportTickets(), {})) << "unread for a fresh reader";
}

TEST_F(SupportNoticesOnStandin, APublishedNoticePopsUpOnceForAnotherAccount) {
    signInAs("notice-admin@example.test", "admin");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(*runTask(provider->publishNotice("Planned maintenance",
                                                 "The Frankfurt servers restart at 02:00 UTC.")));

    SecondAccount reader;
    const std::string readerToken = signUp("notice-reader@example.test");
    reader.client = std::make_unique<backend::ApiClient>(
        std::make_shared<backend::FixedEndpointSource>(standin_->apiBase()), *pool_,
        platform::systemTimers(), standin_->roomId());
    reader.client->installRoomId();
    reader.client->setToken(readerToken);
    const auto profile = runTask(UserApi(*reader.client).getProfile());
    ASSERT_EQ(profile->code, 0);
    reader.session = std::make_unique<ScriptedSession>(*reader.client, platform::systemTimers());
    reader.session->signIn(readerToken, profile->data->toJson());
    reader.services = std::make_unique<EndpointServices>(*reader.session);
    reader.provider = std::make_unique<ApiProvider>(*reader.session, *reader.services);
    ProviderNoticeSupportPort port(*reader.provider, nullptr);

    platform::PreferencesStore seenStore(std::filesystem::path(dir.path()) / "seen.json");
    NoticePopupShared::instance().setPreferences(&seenStore);
    ASSERT_TRUE(*runTask(reader.provider->loadUnreadNoticeCount()));
    ASSERT_GE(reader.provider->unreadNoticeCount(), 1);

    std::vector<std::string> shown;
    auto opener = [&](const Json& newest, std::int64_t) {
        shown.push_back(newest.at("title").get<std::string>());
        auto closed = std::make_shared<platform::OneShot<bool>>();
        closed->complete(true);
        return closed;
    };
    QObject badge;
    EXPECT_TRUE(*runTask(showUnseenNotices(&badge, &port, opener)));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Planned maintenance") << "the newest notice";
    EXPECT_FALSE(*runTask(showUnseenNotices(&badge, &port, opener))) << "once per account";
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(seenStore.getStringList(noticeSeenIdsKey(&port))->empty())
        << "kept under the reader's own key";
}
