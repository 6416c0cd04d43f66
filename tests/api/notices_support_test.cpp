// Notices, support tickets and the rating against a scripted service in virtual time: what is
// kept, what is sent and when the provider notifies.
#include "service_fixture.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::api;
using namespace api_tests;

namespace {

// Leaves out the status, so a test can see the provider fill it in. An empty title makes the
// notice incomplete.
Json notice(std::string id, std::string title, bool read) {
    return Json{{"id", std::move(id)},
                {"title", std::move(title)},
                {"content", "Scheduled maintenance tonight."},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"is_read", read}};
}

// Of the four entries the second has no title and is dropped, so the kept ones are n1, n3 and n4
// at the positions 0, 1 and 2. Of these n1 and n4 are unread, which gives the count of 2. The list
// carries no count of its own unless a test adds one.
Json noticeList() {
    return Json{{"notices", Json::array({notice("n1", "Maintenance", false),
                                         notice("n2", "", false), notice("n3", "New zone", true),
                                         notice("n4", "Price change", false)})}};
}

// A ticket without a status, so the "open" seen in the list test must come from the reading side.
Json ticket(std::int64_t id) {
    return Json{{"id", id},
                {"user_id", "7"},
                {"subject", "Cannot connect"},
                {"content", "The tunnel stops."},
                {"responses", Json::array()},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

// Uses no cache store, so what these tests see comes from the provider's memory or the scripted
// service. The user is an administrator by default; tests of other users replace the user map.
class NoticesSupportTest : public ::testing::Test, public ServiceFixture {
protected:
    // Default replies for the common routes. Tests overwrite single entries between calls, and the
    // next request gets the new reply.
    void SetUp() override {
        routes["GET /notices"] = [] { return ok(noticeList()); };
        routes["POST /notices/n1/read"] = [] { return ok(Json{{"id", "n1"}}); };
        routes["POST /notices/read-all"] = [] { return ok(Json{{"marked", 2}}); };
    }
    int countChanges(const std::function<void()>& action) {
        return api_tests::countChanges(provider, action);
    }
    // The answer tells whether the list was taken over: false stands for a refused or malformed
    // answer, for being signed out and for a load already running.
    bool loadNotices() { return *run(provider.loadNotices()); }
    // Lets a call that lost against its time limit run to its end.
    void finishBackgroundWork() {
        // Moves on by 300 seconds in ten steps. Settling after each step lets the resumed work set
        // new timers, which the next step can then reach.
        for (int i = 0; i < 10; ++i) {
            timers.advance(30s);
            backend_test::settle();
        }
    }

    // Signed in before the provider exists, so it holds the session's user map.
    bool signedIn = (session.signIn("token-1", Json{{"id", 7}, {"role", "admin"}}), true);
    ApiProvider provider{session, services};
};

// --- notices -------------------------------------------------------------------------------------

TEST_F(NoticesSupportTest, LoadKeepsCompleteNoticesAndCountsTheUnreadOnes) {
    int changes = 0;
    changes = countChanges([&] { EXPECT_TRUE(loadNotices()); });
    EXPECT_EQ(changes, 2) << "loading on, loading off";
    const Json notices = provider.notices();
    ASSERT_EQ(notices.size(), 3u) << "the entry without a title is dropped";
    // With n2 dropped, n3 moves up to position 1. Later tests rely on these shifted positions as
    // well.
    EXPECT_EQ(notices[1]["id"], "n3");
    EXPECT_EQ(notices[1]["status"], "published");
    EXPECT_EQ(provider.unreadNoticeCount(), 2) << "no unread_count: the kept unread ones";
    EXPECT_FALSE(provider.noticesLoading());

    routes["GET /notices"] = [] {
        Json data = noticeList();
        // Differs from the 2 that counting the kept notices would give, so it shows that the
        // service's count wins. The fraction shows that it is cut and not rounded, since rounding
        // would give 10.
        data["unread_count"] = 9.7;
        return ok(data);
    };
    loadNotices();
    EXPECT_EQ(provider.unreadNoticeCount(), 9) << "the service's count, cut to an integer";
}

TEST_F(NoticesSupportTest, FailedLoadsKeepTheListAndSignedOutEmptiesIt) {
    loadNotices();
    // Three ways to fail: a failure code, a list that is a string, and a list holding a number.
    // The last one rejects the whole answer, whereas an object without a title costs only that one
    // entry.
    for (auto reply : {envelope(500, "Down", nullptr), ok(Json{{"notices", "none"}}),
                       ok(Json{{"notices", Json::array({7})}})}) {
        routes["GET /notices"] = [reply] { return reply; };
        EXPECT_FALSE(loadNotices());
        EXPECT_EQ(provider.notices().size(), 3u);
        EXPECT_FALSE(provider.noticesLoading());
    }
    // Without a token the user counts as signed out. Unlike a failed load, this clears the list
    // and the count, and it notifies once instead of twice.
    session.tokenValue.reset();
    EXPECT_EQ(countChanges([&] { EXPECT_FALSE(loadNotices()); }), 1);
    EXPECT_TRUE(provider.notices().empty());
    EXPECT_EQ(provider.unreadNoticeCount(), 0);
    EXPECT_FALSE(provider.lastError()) << "notice operations never set the last error";
}

TEST_F(NoticesSupportTest, SecondLoadWhileOneRunsAnswersFalseAtOnce) {
    routes["GET /notices"] = [] {
        auto reply = ok(noticeList());
        // Keeps the first load open, so the second call meets it while it is still running.
        reply.delay = 200ms;
        return reply;
    };
    auto first = testing_support::startTask(provider.loadNotices());
    backend_test::settle();
    EXPECT_TRUE(provider.noticesLoading());
    // The second call does not wait for the first or share its result, as the loading of legal
    // documents does. It is turned away, and the count below shows that it sent nothing.
    EXPECT_FALSE(*run(provider.loadNotices()));
    // The number of rounds is limited, so a load that does not end fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 20 && !first->done; ++i) {
        backend_test::settle();
        timers.advanceToNextTimer();
    }
    ASSERT_TRUE(first->done);
    EXPECT_TRUE(*first->value);
    EXPECT_EQ(count("GET /notices"), 1);
}

TEST_F(NoticesSupportTest, UnreadCount) {
    routes["GET /notices/unread-count"] = [] { return ok(Json{{"unread_count", 3}}); };
    EXPECT_EQ(countChanges([&] { EXPECT_TRUE(*run(provider.loadUnreadNoticeCount())); }), 1);
    EXPECT_EQ(provider.unreadNoticeCount(), 3);
    EXPECT_EQ(countChanges([&] { run(provider.loadUnreadNoticeCount()); }), 1)
        << "notifies even when unchanged";

    // A number sent as text is not converted: the answer is refused, and listeners are not told
    // because nothing changed.
    routes["GET /notices/unread-count"] = [] { return ok(Json{{"unread_count", "3"}}); };
    EXPECT_EQ(countChanges([&] { EXPECT_FALSE(*run(provider.loadUnreadNoticeCount())); }), 0);

    session.tokenValue.reset();
    // Signing out takes the count from 3 to 0 and notifies once. The repeated call finds it at 0
    // already and stays silent, unlike a successful load, which notifies even when the count is
    // the same.
    EXPECT_EQ(countChanges([&] { EXPECT_FALSE(*run(provider.loadUnreadNoticeCount())); }), 1);
    EXPECT_EQ(provider.unreadNoticeCount(), 0);
    EXPECT_EQ(countChanges([&] { run(provider.loadUnreadNoticeCount()); }), 0);
}

TEST_F(NoticesSupportTest, MarkingOneNoticeRead) {
    loadNotices();
    // Both calls are decided from the loaded list without a request: an unknown id is a failure,
    // while a notice that is already read counts as done.
    EXPECT_FALSE(*run(provider.markNoticeRead("n9"))) << "not listed";
    EXPECT_TRUE(*run(provider.markNoticeRead("n3"))) << "already read";
    EXPECT_EQ(count("POST /notices/n9/read") + count("POST /notices/n3/read"), 0);

    // The service's reply holds nothing but the id. The provider therefore has to change the read
    // mark in its own copy and keep the other members, which the title check confirms, and it
    // lowers the count from 2 to 1.
    EXPECT_TRUE(*run(provider.markNoticeRead("n1")));
    EXPECT_EQ(provider.notices()[0]["is_read"], true);
    EXPECT_EQ(provider.notices()[0]["title"], "Maintenance");
    EXPECT_EQ(provider.unreadNoticeCount(), 1);

    // The refused notice is n4, which stands at position 2 after n2 was dropped. It stays unread,
    // and listeners are still notified once.
    routes["POST /notices/n4/read"] = [] { return envelope(404, "Notice not found", nullptr); };
    EXPECT_EQ(countChanges([&] { EXPECT_FALSE(*run(provider.markNoticeRead("n4"))); }), 1);
    EXPECT_EQ(provider.notices()[2]["is_read"], false);
}

TEST_F(NoticesSupportTest, MarkReadWithACountOfZeroStaysAtZero) {
    routes["GET /notices"] = [] {
        Json data = noticeList();
        // The service claims 0 although the list holds unread notices. The claim is kept, so the
        // count and the list may disagree.
        data["unread_count"] = 0;
        return ok(data);
    };
    loadNotices();
    // The notice is marked although the count is 0 already. The count stops there and does not
    // become -1.
    EXPECT_TRUE(*run(provider.markNoticeRead("n1")));
    EXPECT_EQ(provider.unreadNoticeCount(), 0);
    EXPECT_TRUE(*run(provider.markAllNoticesRead())) << "a count of 0 needs no request";
    EXPECT_EQ(count("POST /notices/read-all"), 0);
    EXPECT_EQ(provider.notices()[2]["is_read"], false) << "and changes nothing";
}

TEST_F(NoticesSupportTest, MarkingAllRead) {
    loadNotices();
    routes["POST /notices/read-all"] = [] { return envelope(500, "Down", nullptr); };
    // The refusal leaves the count as it was, so the marks are changed only after the service has
    // agreed.
    EXPECT_FALSE(*run(provider.markAllNoticesRead()));
    EXPECT_EQ(provider.unreadNoticeCount(), 2);
    routes["POST /notices/read-all"] = [] { return ok(Json{{"marked", 2}}); };
    EXPECT_TRUE(*run(provider.markAllNoticesRead()));
    EXPECT_EQ(provider.unreadNoticeCount(), 0);
    for (const Json& entry : provider.notices())
        EXPECT_EQ(entry["is_read"], true);
}

// One row: the whole user map, the texts as typed, and whether the notice goes out. The last
// member is also the answer expected from the provider.
struct PublishCase {
    const char* name;
    Json user;
    std::string title;
    std::string content;
    bool sent;
};

class PublishBounds : public NoticesSupportTest,
                      public ::testing::WithParamInterface<PublishCase> {};

TEST_P(PublishBounds, OnlyAdministratorsWithinTheBoundsSend) {
    const PublishCase& c = GetParam();
    *session.user = c.user;
    // The route accepts in every case, so a false answer can only come from the provider's own
    // checks before sending.
    routes["POST /admin/notices"] = [] { return ok(notice("n9", "Hello", false)); };
    EXPECT_EQ(*run(provider.publishNotice(c.title, c.content)), c.sent);
    EXPECT_EQ(count("POST /admin/notices"), c.sent ? 1 : 0);
    EXPECT_EQ(count("GET /notices"), c.sent ? 1 : 0) << "a published notice reloads the list";
}

const Json kAdmin{{"id", 7}, {"role", "admin"}};
const std::string kContent = "Scheduled maintenance tonight.";

// The title is measured after trimming: "  Hello  " has 5 characters and passes, while "  Hell  "
// has 4 and fails although 8 were typed. A title of 100 passes. Content of 5001 characters is too
// long and the 9 of "Too short" are too few. A user without a role is treated like one who is not
// an administrator.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishBounds,
    ::testing::Values(
        PublishCase{"Published", kAdmin, "  Hello  ", kContent, true},
        PublishCase{"TitleFourAfterTrimming", kAdmin, "  Hell  ", kContent, false},
        PublishCase{"TitleOfHundredCharacters", kAdmin, std::string(100, 'x'), kContent, true},
        PublishCase{"ContentTooLong", kAdmin, "Hello", std::string(5001, 'x'), false},
        PublishCase{"ContentTooShort", kAdmin, "Hello", "Too short", false},
        PublishCase{"NotAnAdministrator", Json{{"id", 7}, {"role", "user"}}, "Hello", kContent,
                    false},
        PublishCase{"UserAccountWithoutRole", Json{{"id", 7}, {"email", "a@b.test"}}, "Hello",
                    kContent, false},
        PublishCase{"MultibyteTitleCountsCharacters", kAdmin, "Grüße", kContent, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesSupportTest, RefusedPublishingNotifiesAndAnswersFalse) {
    routes["POST /admin/notices"] = [] {
        return envelope(403, "Administrator role required", nullptr);
    };
    // The user and both texts pass the provider's own checks, so the request is sent and the
    // refusal comes from the service. Listeners hear of it once, although the notices themselves
    // have not changed.
    EXPECT_EQ(countChanges([&] { EXPECT_FALSE(*run(provider.publishNotice("Hello", kContent))); }),
              1);
}

// --- tickets -------------------------------------------------------------------------------------

TEST_F(NoticesSupportTest, TicketList) {
    routes["GET /ticket"] = [] {
        return ok(Json{{"tickets", Json::array({ticket(1), ticket(2)})}});
    };
    Json tickets = *run(provider.loadSupportTickets());
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(tickets[1]["id"], 2);
    EXPECT_EQ(tickets[0]["status"], "open");

    routes["GET /ticket"] = [] { return envelope(500, "Down", nullptr); };
    EXPECT_TRUE(run(provider.loadSupportTickets())->empty());
    EXPECT_FALSE(provider.lastError()) << "a failure code is only an empty list";

    routes["GET /ticket"] = [] {
        auto reply = ok(Json{{"tickets", Json::array()}});
        // Longer than the request's time limit. Running out of time sets the last error and
        // notifies, while the failure code above gave the same empty list without an error.
        reply.delay = 31s;
        return reply;
    };
    EXPECT_EQ(countChanges([&] { EXPECT_TRUE(run(provider.loadSupportTickets())->empty()); }), 1);
    EXPECT_EQ(provider.lastError(), "Request timed out. Please try again.");
    // The delayed reply is still outstanding. Letting it arrive here keeps it from reaching into a
    // fixture that is being torn down.
    finishBackgroundWork();
}

TEST_F(NoticesSupportTest, OpeningATicket) {
    routes["POST /ticket"] = [] { return ok(ticket(5)); };
    auto created = *run(provider.submitSupportTicket("Cannot connect", "The tunnel stops."));
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)["id"], 5);

    // Each pair holds a reply and the text its exception must carry: the service's own message if
    // there is one, otherwise the general text.
    for (auto [reply, text] :
         {std::pair{envelope(400, "Subject required", nullptr), std::string("Subject required")},
          // the service layer words an empty message itself
          std::pair{envelope(400, "", nullptr), std::string("Failed to submit support ticket")}}) {
        routes["POST /ticket"] = [reply] { return reply; };
        auto task = provider.submitSupportTicket("", "");
        try {
            run(std::move(task));
            // Records the failure without leaving the loop, so the second pair is tried even if
            // the first one does not throw.
            ADD_FAILURE() << "a refused ticket must fail";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    }
}

TEST_F(NoticesSupportTest, ReplyingToATicket) {
    routes["PUT /ticket/5"] = [] { return ok(ticket(5)); };
    // The comparison covers the whole object, so a successful answer holds only the success mark
    // and nothing of the ticket the service returned.
    EXPECT_EQ(*run(provider.replyToTicket(5, "More details")), (Json{{"success", true}}));

    routes["PUT /ticket/7"] = [] { return envelope(409, "The ticket is closed", nullptr); };
    // Unlike opening a ticket, a refused reply does not throw: the message arrives in the result
    // under "error".
    EXPECT_EQ(*run(provider.replyToTicket(7, "More details")),
              (Json{{"success", false}, {"error", "The ticket is closed"}}));
    // The service layer words an empty message itself, so "Unknown error" stays a last resort.
    routes["PUT /ticket/5"] = [] { return envelope(500, "", nullptr); };
    EXPECT_EQ(*run(provider.replyToTicket(5, "More details")),
              (Json{{"success", false}, {"error", "Failed to reply to ticket"}}));

    session.failSteps = true; // replies only hand over the token: the steps never run
    // The service does not answer at all, so only a time limit can end the call.
    routes["PUT /ticket/5"] = [] { return backend_test::hang(); };
    EXPECT_EQ(*run(provider.replyToTicket(5, "More details")),
              (Json{{"success", false}, {"error", "Request timeout"}}))
        << "the request routine's own time-out arrives as an answer";
    // The time-out is reported in the result alone, whereas the ticket list puts its own into the
    // last error.
    EXPECT_FALSE(provider.lastError());
    finishBackgroundWork();
}

// --- rating --------------------------------------------------------------------------------------

TEST_F(NoticesSupportTest, Rating) {
    routes["GET /review"] = [] { return ok(Json{{"stars", 4}}); };
    routes["POST /review"] = [] { return ok(Json{{"stars", 5}}); };
    EXPECT_EQ(*run(provider.loadRating()), 4);
    EXPECT_TRUE(*run(provider.submitRating(5)));

    // An answer without stars is not an error and not a rating of 0: the result is simply empty.
    routes["GET /review"] = [] { return ok(Json::object()); };
    EXPECT_EQ(*run(provider.loadRating()), std::nullopt) << "no stars yet";
    routes["POST /review"] = [] {
        return envelope(400, "The rating must be 1 to 5 stars", nullptr);
    };
    EXPECT_FALSE(*run(provider.submitRating(9)));

    session.tokenValue.reset();
    // The 401 is made up locally. The count at the end stays at the 2 requests sent before signing
    // out, so neither this call nor the provider's load reached the service.
    ResultMap answer = *run(services.getRating());
    EXPECT_EQ(resultCode(answer), 401);
    EXPECT_EQ(resultMessage(answer), "Not authenticated");
    EXPECT_EQ(*run(provider.loadRating()), std::nullopt);
    EXPECT_FALSE(*run(provider.submitRating(5)));
    EXPECT_EQ(count("GET /review"), 2);
}

TEST_F(NoticesSupportTest, AuthenticatedDataLoadStartsTheNoticesLoad) {
    // The data load asks for the membership and the bonuses too, so these routes give it usable
    // answers next to the notices from the set-up.
    routes["GET /member"] = [] { return ok(Json{{"status", "active"}}); };
    routes["GET /bonus"] = [] { return ok(Json::array()); };
    runVoid(provider.loadAuthenticatedData());
    // The load returns without waiting for the notices, so several rounds of ready work are needed
    // before their request and its answer are through. No virtual time has to pass.
    for (int i = 0; i < 5; ++i)
        backend_test::settle();
    EXPECT_EQ(count("GET /notices"), 1);
    EXPECT_EQ(provider.notices().size(), 3u);
}

} // namespace
