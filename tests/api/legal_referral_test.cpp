// Legal documents and the referral programme against a scripted service in virtual time, with
// a cache store over a scratch preferences file: the local copy first, the shared load, the
// referral code's checks, the downline and commission refreshes and the level counts.
#include "service_fixture.h"

#include "backend/cache_store.h"
#include "backend/preference_keys.h"
#include "captured_log.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::api;
using namespace api_tests;

namespace {

// Builds a legal record with its members present, so a test makes an entry incomplete only by
// passing a blank text, not by a missing key.
Json legal(std::string hash, std::string agreement, std::string policy) {
    return Json{{"id", 1},
                {"hash", std::move(hash)},
                {"user_agreement", std::move(agreement)},
                {"privacy_policy", std::move(policy)},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

// A complete affiliate answer. The tier of 3 differs from the 1 the provider reports with nothing
// loaded, so a test can tell a loaded tier from the initial one. It is also the depth the downline
// test expects.
const Json kAffiliate{{"id", 1},
                      {"code", "REF42"},
                      {"tier", 3},
                      {"total_count", 4},
                      {"total_commission", 120},
                      {"status", "active"},
                      {"created_at", "2026-01-01T00:00:00Z"}};

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The provider goes first, while the store it points to still exists, and the store goes before
// the preferences and secrets it was built on.
class CommunityFixture : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        // The store is made here rather than in a member initialiser, after the sign-in and the
        // provider. Settling lets work the store has queued run before the provider is bound to
        // it, so that work does not add to the changes a test counts.
        store = std::make_unique<backend::CacheStore>(*preferences, secrets, client, timers);
        backend_test::settle();
        provider.bindCacheStore(store.get());
    }
    int countChanges(const std::function<void()>& action) {
        return api_tests::countChanges(provider, action);
    }
    // The request bodies the operations sent, by path.
    std::vector<std::pair<std::string, Json>> sent;
    // Records each operation under a key such as "POST /affiliate"; one without a body is kept as
    // a null value. Because it is declared after the list, it is destroyed first and its callback
    // cannot write to a list that is gone.
    ScopedOperationObserver observer{[this](const Operation& op) {
        sent.emplace_back(op.method + " " + op.path, op.options.body.value_or(Json()));
    }};

    testing_support::TempDir dir;
    // The file lies inside the scratch directory, so the directory has to be declared above it and
    // outlives it.
    std::unique_ptr<platform::PreferencesStore> preferences =
        std::make_unique<platform::PreferencesStore>(std::filesystem::path(dir.path()) /
                                                     "preferences.json");
    platform::SecretProtector secrets{std::make_shared<FixedKey>()};
    // The provider is given only the raw pointer, so ownership stays here.
    std::unique_ptr<backend::CacheStore> store;
    // Signed in before the provider exists, so it holds the session's user map.
    bool signedIn = (session.signIn("token-1"), true);
    ApiProvider provider{session, services};
};

// --- legal documents -----------------------------------------------------------------------------

class LegalDocumentsTest : public CommunityFixture {};

TEST_F(LegalDocumentsTest, CompleteAnswerIsSavedWithItsHashAndTime) {
    routes["GET /public/legal"] = [] {
        // The hash is sent with blanks around it and is expected in the preferences as "h1", so it
        // is trimmed before it is saved. The single object under "legal" comes back as a list of
        // one.
        return ok(Json{{"legal", legal(" h1 ", "Terms", "Policy")}});
    };
    const Json documents = *run(provider.loadLegalDocuments());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["user_agreement"], "Terms");
    EXPECT_EQ(provider.legalDocuments(), documents);
    EXPECT_EQ(preferences->getString(backend::prefs::kLegalDocumentsHash), "h1");
    EXPECT_TRUE(preferences->getInt(backend::prefs::kLegalDocumentsSyncedAt));
    EXPECT_FALSE(provider.legalDocumentsLoading());
}

TEST_F(LegalDocumentsTest, BlankPolicyIsRejectedAndTheStoredCopyStays) {
    // Seeds the copy that the load must fall back to. Its hash "h0" and old texts differ from the
    // answer's, so the checks below can tell which of the two was used.
    ASSERT_TRUE(store->saveLegalDocuments(Json::array({legal("h0", "Old terms", "Old policy")})));
    // The policy is not empty but holds only white space, so a test for an empty string alone
    // would let this answer replace the good copy.
    routes["GET /public/legal"] = [] { return ok(Json{{"legal", legal("h1", "Terms", " \n ")}}); };
    testing_support::CapturedLog log;
    const Json documents = *run(provider.loadLegalDocuments());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["user_agreement"], "Old terms");
    EXPECT_EQ((*store->loadLegalDocuments())[0]["hash"], "h0") << "never replaced by a bad answer";
    EXPECT_TRUE(log.contains("Failed to sync legal documents: "));
}

TEST_F(LegalDocumentsTest, UnreachableServiceWithoutCopyGivesNothingAndLogsWhy) {
    routes["GET /public/legal"] = [] { return backend_test::refused(); };
    testing_support::CapturedLog log;
    // With neither an answer nor a stored copy the load still completes, with an empty list
    // instead of an exception; the reason shows only in the log.
    EXPECT_TRUE(run(provider.loadLegalDocuments())->empty());
    EXPECT_TRUE(log.contains("Failed to sync legal documents: "));
}

TEST_F(LegalDocumentsTest, StoredIncompleteEntryIsLeftOutOfTheFallback) {
    // Writes the text straight into the preferences, so the incomplete entry is there whatever
    // checks the store's own save makes. Reading has to filter by itself: of "h0" and "h1" only
    // "h0" has both texts.
    preferences->setString(
        backend::prefs::kLegalDocuments,
        Json::array({legal("h0", "Terms", "Policy"), legal("h1", "Terms", "")}).dump());
    routes["GET /public/legal"] = [] { return envelope(503, "", nullptr); };
    const Json documents = *run(provider.loadLegalDocuments());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["hash"], "h0");
}

TEST_F(LegalDocumentsTest, CallsMadeTogetherShareOneRequest) {
    routes["GET /public/legal"] = [] {
        auto reply = ok(Json{{"legal", legal("h1", "Terms", "Policy")}});
        // Keeps the request open in virtual time, so the second call arrives while the first is
        // still loading. With an immediate reply the two might not overlap.
        reply.delay = 300ms;
        return reply;
    };
    auto first = testing_support::startTask(provider.loadLegalDocuments());
    auto second = testing_support::startTask(provider.loadLegalDocuments());
    EXPECT_TRUE(provider.legalDocumentsLoading());
    // Each round lets ready work run and then jumps to the next timer. The limit of 20 rounds
    // turns a load that does not end into a failed assertion below instead of an endless loop.
    for (int i = 0; i < 20 && !(first->done && second->done); ++i) {
        backend_test::settle();
        timers.advanceToNextTimer();
    }
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(count("GET /public/legal"), 1);
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(first->value->size(), 1u);
    // The sharing lasts only as long as the load itself: the finished result is not reused, so the
    // count goes from 1 to 2.
    run(provider.loadLegalDocuments());
    EXPECT_EQ(count("GET /public/legal"), 2) << "a call after the load starts a new one";
}

TEST_F(LegalDocumentsTest, ServiceAnswerShapes) {
    routes["GET /public/legal"] = [] { return ok(Json{{"legal", legal("h", "T", "P")}}); };
    // Calls the service layer directly, without the provider. It wraps the service's single
    // "legal" object in a list under "legals", the shape the provider's list result also has.
    ResultMap answer = *run(services.getLegalDocuments());
    EXPECT_EQ(resultMessage(answer), "Legal documents retrieved");
    EXPECT_EQ(resultData(answer)["legals"][0]["hash"], "h");
    // The code 0 reports success but there is no data. The service layer treats that as a failure
    // and puts its general text in place of the empty message.
    routes["GET /public/legal"] = [] { return envelope(0, "", nullptr); };
    answer = *run(services.getLegalDocuments());
    EXPECT_EQ(resultMessage(answer), "Failed to get legal documents");
    EXPECT_TRUE(resultData(answer).is_null());
}

// --- referral ------------------------------------------------------------------------------------

Json member(std::int64_t id) {
    // Derives the identifying members from one number: 2 gives the id 2, the code "C2" and the
    // user id "2" as text.
    return Json{{"id", id},
                {"code", "C" + std::to_string(id)},
                {"user_id", std::to_string(id)},
                {"created_at", "2026-01-01T00:00:00Z"}};
}

class ReferralTest : public CommunityFixture {
protected:
    // The base set-up has to run first, because it makes the store and binds it. The route is only
    // a default: a test can replace it later, and the next request gets the new reply.
    void SetUp() override {
        CommunityFixture::SetUp();
        routes["GET /affiliate"] = [] { return ok(kAffiliate); };
    }
};

TEST_F(ReferralTest, ReferralCodeGetterFallsBackToTheUserAndTheBusyMark) {
    EXPECT_EQ(provider.referralCode(), "");
    // Takes the timers as a parameter instead of capturing them. The coroutine's frame then holds
    // the reference itself and does not depend on the lambda object after the first suspension.
    auto busy = [](platform::Timers& t) -> QCoro::Task<int> {
        co_await platform::sleepFor(t, 1s);
        co_return 1;
    };
    // Started but not awaited, so the busy mark stays set until virtual time has moved on by one
    // second.
    auto running = testing_support::startTask(
        provider.runApiCallWithBusyFlag<int>(busy(timers), {}, BusySetter::ordinary, false));
    EXPECT_EQ(provider.referralCode(), "...");
    (*session.user)["referral_code"] = "ABC123";
    // The call is still running here, so the user's own code takes precedence over the busy mark.
    EXPECT_EQ(provider.referralCode(), "ABC123");
    // Lets the coroutine finish inside the test. Otherwise it would still be suspended on the
    // fixture's timers when the fixture is torn down.
    timers.advance(1s);
    backend_test::settle();
    ASSERT_TRUE(running->done);
}

TEST_F(ReferralTest, LoadReferralCodeTakesCodeAndTier) {
    runVoid(provider.loadReferralCode());
    EXPECT_EQ(provider.referralCode(), "REF42");
    EXPECT_EQ(provider.referralTier(), 3);
    EXPECT_FALSE(provider.lastError());
    EXPECT_FALSE(provider.isLoading());
}

// One row: the raw answer, the code the user map holds beforehand, and the code and error expected
// afterwards. An empty error means that none may be set, which is the case whenever the user map
// can supply a code.
struct CodeCase {
    const char* name;
    Json answer;
    std::optional<std::string> userCode;
    std::string code;
    std::optional<std::string> error;
};

class ReferralCodeFailures : public ReferralTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ReferralCodeFailures, KeepTheOldValues) {
    const CodeCase& c = GetParam();
    if (c.userCode)
        (*session.user)["referral_code"] = *c.userCode;
    const Json answer = c.answer;
    // The answer already contains its own code and message, so it is sent as it stands. Passing it
    // through ok() would wrap it a second time.
    routes["GET /affiliate"] = [answer] { return backend_test::json(answer.dump()); };
    runVoid(provider.loadReferralCode());
    EXPECT_EQ(provider.referralCode(), c.code);
    // The tier the provider reports when none was loaded. A failed load must not change it, even
    // if the answer carried a tier of 3, as the one without "total_commission" does.
    EXPECT_EQ(provider.referralTier(), 1);
    EXPECT_EQ(provider.lastError(), c.error);
}

// Copies the complete record and removes one member, but keeps the success code 0. The load can
// then fail only because of the missing member.
Json without(const char* key) {
    Json data = kAffiliate;
    data.erase(key);
    return Json{{"code", 0}, {"message", "ok"}, {"data", data}};
}

// The affiliate record already refuses an answer without one of its members (code 500), so
// the provider's own member checks see only complete answers and report the general text.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReferralCodeFailures,
    ::testing::Values(
        CodeCase{"MissingTotalCommission", without("total_commission"), std::nullopt, "",
                 "Failed to load referral code"},
        CodeCase{"MissingTier", without("tier"), std::nullopt, "", "Failed to load referral code"},
        CodeCase{"MissingTierWithUserCode", without("tier"), "U1", "U1", std::nullopt},
        CodeCase{"FailureCode", Json{{"code", 503}, {"message", "Down"}}, std::nullopt, "",
                 "Failed to load referral code"},
        CodeCase{"FailureCodeWithUserCode", Json{{"code", 503}, {"message", "Down"}}, "U2", "U2",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReferralTest, DownlineIsAlwaysAskedWithTheTierAndCached) {
    // Loads the tier of 3 first, since the downline request takes its depth from it.
    runVoid(provider.loadReferralCode());
    routes["POST /affiliate"] = [] {
        return ok(Json{{"levels", 3},
                       {"downline", Json::array({Json::array({member(1), member(2)}), Json::array(),
                                                 Json::array({member(3)})})}});
    };
    runVoid(provider.loadDownline());
    runVoid(provider.loadDownline());
    EXPECT_EQ(count("POST /affiliate"), 2) << "a depth always sends";
    // The list also holds the affiliate load, whose body is null, so the entries are picked by key
    // before the depth is read.
    for (const auto& [key, body] : sent) {
        if (key == "POST /affiliate")
            EXPECT_EQ(body["depth"], 3);
    }
    // The key is the position of a level in the downline list and the value its number of members.
    // The lists of two, none and one give 2, 0 and 1; an empty level keeps its entry with 0.
    EXPECT_EQ(provider.downlineCountsByLevel(),
              (std::map<std::int64_t, std::int64_t>{{0, 2}, {1, 0}, {2, 1}}));
    ASSERT_TRUE(store->downline());
    EXPECT_EQ((*store->downline())["levels"], 3);

    // A new provider shows the cache store's copy before the service answers.
    routes["POST /affiliate"] = [] { return envelope(503, "Down", nullptr); };
    // The new provider has loaded nothing itself and the service now refuses, so the 3 levels seen
    // below can only come from the shared store.
    ApiProvider next(session, services);
    next.bindCacheStore(store.get());
    runVoid(next.loadDownline());
    EXPECT_EQ(next.downlineData()["levels"], 3);
    EXPECT_FALSE(next.lastError()) << "failure codes keep the old values quietly";
}

TEST_F(ReferralTest, MembersJoinedThisMonthAreCountedFromMidnightUtc) {
    // Puts the clock at 10:00 UTC on 15 March 2026, so the period begins at midnight UTC on 1
    // March.
    timers.setWall(std::chrono::sys_days{std::chrono::year{2026} / 3 / 15} + 10h);
    // The cache store's copy is read as it was stored, so odd members reach the counts too.
    store->saveDownline(Json{
        {"levels", 2},
        {"downline",
         Json::array({Json::array({Json{{"created_at", "2026-03-01T00:00:00Z"}},
                                   Json{{"created_at", "2026-02-28T23:59:59Z"}},
                                   Json{{"created_at", "2026-03-02T08:00:00"}},
                                   Json{{"created_at", "not a time"}}, Json{{"id", 9}}, nullptr}),
                      Json::array()})}});
    // The refusal keeps the service from replacing the seeded downline, so the counts are taken
    // from the odd members above.
    routes["POST /affiliate"] = [] { return envelope(503, "Down", nullptr); };
    runVoid(provider.loadDownline());
    // Level 0 counts two of its six entries: the one at exactly midnight on 1 March and the one of
    // 2 March without a zone. The one a second before midnight is too early, and the unreadable
    // time, the missing time and the null entry are skipped without an error.
    EXPECT_EQ(provider.downlineCountsInPeriod(),
              (std::map<std::int64_t, std::int64_t>{{0, 2}, {1, 0}}));
}

TEST_F(ReferralTest, CommissionHistoryForcedSendsBothEveryTime) {
    routes["GET /commission"] = [] {
        return ok(Json{{"total_earned", 5}, {"this_month", 1}, {"total_count", 1}});
    };
    routes["POST /commission"] = [] {
        return ok(Json{{"commissions", Json::array({Json{{"id", 1}, {"amount", 5}}})}});
    };
    // Nothing is cached yet, so even this unforced load sends both requests. The forced one
    // repeats them, which makes two of each.
    runVoid(provider.loadCommissionHistory());
    runVoid(provider.loadCommissionHistory(true));
    EXPECT_EQ(count("GET /commission"), 2);
    EXPECT_EQ(count("POST /commission"), 2);
    EXPECT_EQ(provider.commissionStats()["total_earned"], 5);
    ASSERT_EQ(provider.commissionHistory().size(), 1u);
    EXPECT_EQ((*store->commissionHistory())[0]["amount"], 5);

    runVoid(provider.loadCommissionHistory());
    EXPECT_EQ(count("GET /commission"), 2) << "unforced within five minutes: the layer's copy";

    ApiProvider next(session, services);
    next.bindCacheStore(store.get());
    // Both routes now refuse, so any history the second provider shows must come from the store.
    routes["GET /commission"] = [] { return envelope(503, "", nullptr); };
    routes["POST /commission"] = [] { return envelope(503, "", nullptr); };
    runVoid(next.loadCommissionHistory(true));
    EXPECT_TRUE(next.commissionHistory().empty()) << "forced: the cache store is not read";
    // The same provider without force reads the store and finds the one commission saved earlier,
    // although the service still refuses.
    runVoid(next.loadCommissionHistory());
    EXPECT_EQ(next.commissionHistory().size(), 1u);

    // Holds the session's steps back by 31 seconds, long enough for the load to run into its time
    // limit. Unlike the refusals above, this does set the last error.
    session.stepDelay = 31s;
    runVoid(next.loadCommissionHistory(true));
    EXPECT_EQ(next.lastError(), "Request timed out. Please try again.");
    session.stepDelay.reset();
    // A call that lost against its limit is still waiting. Moving on by 70 seconds covers even two
    // delays of 31 seconds, so the work ends while the provider still exists.
    timers.advance(70s);
    backend_test::settle();
}

TEST_F(ReferralTest, ReferralStatsGoOnlyToTheCacheStore) {
    routes["POST /affiliate"] = [] {
        return ok(Json{{"levels", 1}, {"downline", Json::array({Json::array()})}});
    };
    // The statistics use the same route as the downline but end up elsewhere: the store keeps
    // them, while the provider's own downline data stays empty.
    const int changes = countChanges([&] { runVoid(provider.loadReferralStats()); });
    EXPECT_EQ(changes, 2) << "the cache store's change, then the operation's end";
    ASSERT_TRUE(store->referralStats());
    EXPECT_EQ((*store->referralStats())["levels"], 1);
    EXPECT_TRUE(provider.downlineData().empty());
    for (const auto& [key, body] : sent) {
        if (key == "POST /affiliate")
            EXPECT_FALSE(body.contains("depth")) << "the stats ask without a depth";
    }
}

TEST_F(ReferralTest, ResultWrappersRelabelTheCachedKinds) {
    // Empty lists are enough, since only the messages matter: both wrappers get their data from
    // this route and differ in the text they attach.
    routes["POST /affiliate"] = [] { return ok(Json{{"levels", 0}, {"downline", Json::array()}}); };
    EXPECT_EQ(resultMessage(*run(services.getReferralStatsResult())), "Referral stats retrieved");
    EXPECT_EQ(resultMessage(*run(services.getDownlineResult(2))), "Downline data retrieved");
    // The failure keeps the service's code 503, while its empty message is replaced by the text
    // for this kind of request.
    routes["POST /commission"] = [] { return envelope(503, "", nullptr); };
    ResultMap failed = *run(services.getCommissionHistoryResult(true));
    EXPECT_EQ(resultCode(failed), 503);
    EXPECT_EQ(resultMessage(failed), "Failed to get commission history");
    EXPECT_TRUE(resultData(failed).is_null());
}

} // namespace
