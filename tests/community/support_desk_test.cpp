// The support screen's state in virtual time over a scripted port: the list load and its
// time limit, the new-ticket form's checks and the service's refusals, the open ticket's
// 10-second refresh, its seen marks and replies.
#include "community/support_desk.h"

#include "api/service_clock.h"
#include "community/notice_support_scripted.h"
#include "shell/tap_debouncer.h"
#include "shell/user_messages.h"
#include "test_helpers.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;
using namespace std::chrono;
using testing_support::waitFor;

namespace {

class SupportDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        timers.setWall(sys_days{year{2025} / 6 / 15} + hours(12));
        shell::setUserMessageSink(
            [this](const shell::UserMessage& message) { messages.push_back(message.text); });
        port.ticketList = ScriptedNoticeSupportPort::sampleTickets();
    }
    void TearDown() override { shell::setUserMessageSink({}); }

    void run(QCoro::Task<> task) {
        auto outcome = testing_support::startVoidTask(std::move(task));
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        testing_support::takeOutcome(*outcome);
    }
    // Fires the due timers and lets the flows they start finish.
    void advance(milliseconds by) {
        timers.advance(by);
        testing_support::drainEvents();
    }
    std::string lastMessage() const { return messages.empty() ? "" : messages.back(); }

    platform::ManualTimers timers;
    api::ScopedRecordClock clock{timers};
    shell::TapDebouncer taps{timers};
    std::unique_ptr<texts::AppLocalizations> en = texts::AppLocalizations::forTable("en");
    ScriptedNoticeSupportPort port;
    QObject page;
    std::vector<std::string> messages;
    std::unique_ptr<SupportDesk> desk = [this] {
        auto made = std::make_unique<SupportDesk>(&port, *en, timers, &page);
        made->setTapDebouncer(&taps);
        return made;
    }();
};

} // namespace

TEST_F(SupportDeskTest, LoadShowsAndCachesTheListAndOnlyTheTimeLimitKeepsTheOldOne) {
    EXPECT_TRUE(desk->loadingList()) << "the page starts loading";
    run(desk->loadTickets());
    EXPECT_FALSE(desk->loadingList());
    EXPECT_EQ(desk->tickets().size(), 4u);
    EXPECT_EQ(port.cached, desk->tickets());

    // A failure inside the service layer arrives as an empty list and replaces the shown one.
    port.ticketList = Json::array();
    run(desk->loadTickets());
    EXPECT_TRUE(desk->tickets().empty());

    port.ticketList = ScriptedNoticeSupportPort::sampleTickets();
    run(desk->loadTickets());
    port.hold = std::make_shared<platform::OneShot<bool>>();
    auto slow = testing_support::startVoidTask(desk->loadTickets());
    advance(seconds(30));
    ASSERT_TRUE(waitFor([&] { return slow->done; }));
    EXPECT_EQ(lastMessage(), "Request timed out. Please try again.");
    EXPECT_EQ(desk->tickets().size(), 4u) << "the time limit keeps what is shown";
    EXPECT_FALSE(desk->loadingList());
    port.hold->complete(true);
    testing_support::drainEvents();
}

TEST_F(SupportDeskTest, FormChecksComeBeforeAnyRequest) {
    struct Case {
        std::string subject, content, message;
    } cases[] = {
        {"   ", "text", "Please fill in all required fields"},
        {"Subject", "  \n ", "Please fill in all required fields"},
        {"  abcd  ", "text", "Subject must be at least 5 characters"},
    };
    for (const auto& c : cases) {
        advance(seconds(2)); // past the double-tap guard
        run(desk->submitTicket(c.subject, c.content));
        EXPECT_EQ(lastMessage(), c.message) << c.subject;
    }
    EXPECT_EQ(port.calls.size(), 0u);
    advance(seconds(2));
    port.submitAnswer = Json{{"id", 200}, {"subject", "Hello"}, {"status", "open"}};
    int cleared = 0, tab = -1;
    QObject::connect(desk.get(), &SupportDesk::formSubmitted, [&] { ++cleared; });
    QObject::connect(desk.get(), &SupportDesk::tabRequested, [&](int index) { tab = index; });
    run(desk->submitTicket("  Hello ", " x "));
    EXPECT_EQ(port.calls.back(), "submitSupportTicket(Hello|x)") << "trimmed, nothing appended";
    EXPECT_EQ(lastMessage(), "Your support request has been submitted successfully");
    EXPECT_EQ(desk->tickets().at(0)["id"], 200) << "the new ticket comes first";
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(tab, 0);
    EXPECT_FALSE(desk->submitting());

    // A second tap within a second is dropped.
    run(desk->submitTicket("Hello again", "text"));
    EXPECT_EQ(port.callCount("submitSupportTicket(Hello again|text)"), 0);
}

TEST_F(SupportDeskTest, AnAnswerWithoutTicketStillThanksAndChangesNothing) {
    port.submitAnswer.reset();
    int cleared = 0;
    QObject::connect(desk.get(), &SupportDesk::formSubmitted, [&] { ++cleared; });
    run(desk->submitTicket("Subject", "Content"));
    EXPECT_EQ(lastMessage(), "Your support request has been submitted successfully");
    EXPECT_TRUE(desk->tickets().empty());
    EXPECT_EQ(cleared, 0) << "the fields keep their text";
}

TEST_F(SupportDeskTest, ServiceRefusalsBecomeTheirTexts) {
    struct Case {
        std::string error, message;
    } cases[] = {
        {"Exception: TooManyRequests: please wait 3 minutes",
         "Please wait 3 minutes before sending another message"},
        {"Exception: You can only create one ticket per day",
         "You can only create one ticket per day. Please try again tomorrow"},
        {"Exception: Too many requests", "Something went wrong"},
        {"Exception: BadRequest: content: must be at least 10 characters",
         "must be at least 10 characters"},
        {"Exception: Subject must be between 5 and 100 characters", "Something went wrong"},
    };
    for (const auto& c : cases) {
        advance(seconds(2));
        port.submitError = c.error;
        run(desk->submitTicket("Subject", "Content"));
        EXPECT_EQ(lastMessage(), c.message) << c.error;
        EXPECT_FALSE(desk->submitting());
    }
    advance(seconds(2));
    port.submitError.reset();
    port.hold = std::make_shared<platform::OneShot<bool>>();
    auto slow = testing_support::startVoidTask(desk->submitTicket("Subject", "Content"));
    EXPECT_TRUE(desk->submitting());
    advance(seconds(30));
    ASSERT_TRUE(waitFor([&] { return slow->done; }));
    EXPECT_EQ(lastMessage(), "Something went wrong") << "the time limit is no refusal text";
    port.hold->complete(true);
    testing_support::drainEvents();
}

TEST_F(SupportDeskTest, AnOpenTicketRefreshesEveryTenSecondsAndMarksTheNewestAnswerSeen) {
    run(desk->loadTickets());
    const Json answered = desk->tickets().at(0);
    ASSERT_TRUE(hasUnreadAdminReply(answered, desk->ticketSeenTimes()));
    int scrolls = 0;
    QObject::connect(desk.get(), &SupportDesk::threadScrollRequested, [&] { ++scrolls; });
    desk->openTicketView(answered);
    EXPECT_EQ(desk->messages().size(), 4u);
    EXPECT_EQ(desk->messages().at(0)["txt"],
              "The app stays on connecting when I use the hotel Wi-Fi.");
    EXPECT_FALSE(hasUnreadAdminReply(answered, desk->ticketSeenTimes()));
    EXPECT_TRUE(desk->autoRefreshRunning());
    EXPECT_EQ(scrolls, 1);

    // The same conversation: no change, no scroll.
    advance(seconds(10));
    EXPECT_EQ(port.callCount("loadSupportTickets"), 2);
    EXPECT_EQ(scrolls, 1);

    // The support side answers, a microsecond-exact time later than the seen one.
    Json later = port.ticketList;
    later[0]["responses"].push_back(
        Json{{"from", "support"}, {"time", "2025-06-15T11:59:59.000001"}, {"txt", "More help"}});
    port.ticketList = later;
    advance(seconds(10));
    EXPECT_EQ(desk->messages().size(), 5u);
    EXPECT_EQ(desk->messages().back()["txt"], "More help");
    EXPECT_EQ(desk->ticketSeenTimes().at("104"), "2025-06-15T11:59:59.000001Z");
    EXPECT_EQ(scrolls, 2);

    desk->closeTicketView();
    EXPECT_FALSE(desk->autoRefreshRunning());
    advance(seconds(30));
    EXPECT_EQ(port.callCount("loadSupportTickets"), 3) << "no refresh once the ticket closed";
}

TEST_F(SupportDeskTest, RepliesAreAddedLocallyOrRefusedWithTheirTexts) {
    run(desk->loadTickets());
    desk->openTicketView(desk->tickets().at(0));
    int cleared = 0;
    QObject::connect(desk.get(), &SupportDesk::replySent, [&] { ++cleared; });

    run(desk->sendReply("   "));
    EXPECT_EQ(port.callCount("replyToTicket(104|)"), 0);
    run(desk->sendReply("  Thanks!  "));
    EXPECT_EQ(port.calls.back(), "replyToTicket(104|Thanks!)");
    EXPECT_EQ(desk->messages().back()["txt"], "Thanks!");
    EXPECT_EQ(formatMessageTime(desk->messages().back()["time"].get<std::string>(), *en),
              "Just now");
    EXPECT_EQ(desk->tickets().at(0)["responses"].back()["txt"], "Thanks!");
    EXPECT_EQ(port.cached->at(0)["responses"].size(), 4u);
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(desk->sendingReply());

    struct Case {
        Json answer;
        std::string message;
    } cases[] = {
        {Json{{"success", false}, {"error", "TooManyRequests: wait 2 minutes"}},
         "Please wait 2 minutes before sending another message"},
        {Json{{"success", false}, {"error", "The ticket is closed"}},
         "This ticket is closed. Please open a new one."},
        {Json{{"success", false}}, "Something went wrong"},
        {Json("nonsense"), "Something went wrong"},
    };
    for (const auto& c : cases) {
        port.replyAnswer = c.answer;
        run(desk->sendReply("Again"));
        EXPECT_EQ(lastMessage(), c.message) << c.answer.dump();
    }
    EXPECT_EQ(cleared, 1) << "a refused reply keeps its text";

    Json closed = desk->tickets().at(3);
    desk->openTicketView(closed);
    const auto before = port.calls.size();
    run(desk->sendReply("Reopen please"));
    EXPECT_EQ(lastMessage(), "This ticket is closed. Please open a new one.");
    EXPECT_EQ(port.calls.size(), before + 0) << "nothing is sent for a closed ticket";
}
