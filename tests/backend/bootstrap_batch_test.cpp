// The bootstrap batch: what it asks for, which sections it keeps, what it prefetches, and the
// memory of endpoints without the batched route.
#include "captured_log.h"
#include "session_fixture.h"

#include "backend/bootstrap_batch.h"
#include "backend/no_bootstrap_memory.h"

namespace backend_test {
namespace {

const std::vector<std::string> kTokenBound{"POST /user", "GET /member", "GET /bonus",
                                           "GET /notices/unread-count"};
const std::vector<std::string> kPublic{"POST /public/product", "GET /public/server"};

class BootstrapBatch : public SessionFixture {
protected:
    NoBootstrapMemory memory{timers};

    void SetUp() override {
        SessionFixture::SetUp();
        memory.setPreferences(preferences.get());
    }

    BootstrapResult batch(bool verify) { return run(fetchBootstrap(client, memory, verify)); }
    Json batchBody(std::size_t index = 0) {
        return Json::parse(service.exchanges.at(index).request.body.value_or("null"));
    }
    // Lets the background prefetches end.
    void drain() {
        timers.advance(10s);
        settle();
    }
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   timers.wallNow().time_since_epoch())
            .count();
    }
    void answerBatchWith(std::function<void(Json& sections)> edit, int status = 200) {
        routes["POST /bootstrap"] = [edit, status](const HttpRequest& request) {
            Json body = batchAnswer(request);
            edit(body["data"]["sections"]);
            return answer(body, status);
        };
    }
};

TEST_F(BootstrapBatch, WithoutATokenOnlyThePublicSectionsAreAsked) {
    EXPECT_TRUE(batch(true).verified);
    EXPECT_EQ(batchBody(), Json::parse(R"({"sections":["ed25519_pub","product","server"],)"
                                       R"("product":{}})"));
    EXPECT_TRUE(batch(false).verified);
    EXPECT_EQ(batchBody(1), Json::parse(R"({"sections":["product","server"],"product":{}})"));
    EXPECT_FALSE(service.exchanges[0].request.headers.empty());
    for (const auto& [name, value] : service.exchanges[0].request.headers)
        EXPECT_NE(name, "Authorization");
}

TEST_F(BootstrapBatch, AFullAnswerFillsEverySectionAndPrefetchesNothing) {
    client.setToken("tok-1");
    EXPECT_TRUE(batch(true).verified);
    drain();
    EXPECT_EQ(service.exchanges.size(), 1u);
    EXPECT_EQ(client.sharedEntryCount(), 7u);
    for (const auto& key : ApiClient::sectionKeys()) {
        auto entry = client.lookupCachedResponse(key);
        ASSERT_TRUE(entry) << key;
        EXPECT_EQ(*entry->answer(), sectionEnvelope(key)) << key;
    }
}

// Sections the batch could not use are fetched singly, each exactly once, also when a
// provider asks for the same resource meanwhile.
struct UnusableCase {
    const char* name;
    std::function<void(Json&)> edit;
};

class BootstrapUnusable : public BootstrapBatch,
                          public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(BootstrapUnusable, SectionIsPrefetchedOnce) {
    client.setToken("tok-1");
    answerBatchWith(GetParam().edit);
    EXPECT_TRUE(batch(false).verified);
    SendOptions auth;
    auth.requiresAuth = true;
    auto member = std::make_shared<std::optional<ApiResponse<Json>>>();
    startTask(client.sendRequest("/member", "GET", auth), member);
    drain();
    EXPECT_EQ(count("GET /member"), 1);
    EXPECT_EQ(count("GET /bonus"), 0);
    EXPECT_EQ(count("POST /public/product"), 0);
    ASSERT_TRUE(*member);
    EXPECT_EQ((**member).data.value_or(Json())["from"], "GET /member");
}

INSTANTIATE_TEST_SUITE_P(
    Sections, BootstrapUnusable,
    ::testing::Values(
        UnusableCase{"missing", [](Json& s) { s.erase("member"); }},
        UnusableCase{"status500", [](Json& s) { s["member"]["status"] = 500; }},
        UnusableCase{"statusAsText", [](Json& s) { s["member"]["status"] = "200"; }},
        UnusableCase{"statusAsReal", [](Json& s) { s["member"]["status"] = 200.0; }},
        UnusableCase{"bodyNotAnObject", [](Json& s) { s["member"]["body"] = "<html>"; }},
        UnusableCase{"sectionNotAnObject", [](Json& s) { s["member"] = Json::array(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BootstrapBatch, ASignInWhileTheBatchIsOutKeepsTheSessionSectionsOut) {
    client.setToken("tok-1");
    routes["POST /bootstrap"] = [](const HttpRequest& request) {
        FakeReply reply = answer(batchAnswer(request));
        reply.delay = 1s;
        return reply;
    };
    auto result = std::make_shared<std::optional<BootstrapResult>>();
    startTask(fetchBootstrap(client, memory, false), result);
    settle();
    client.setToken("tok-2");
    timers.advance(2s);
    settle();
    ASSERT_TRUE(*result);
    for (const auto& key : kPublic)
        EXPECT_TRUE(client.lookupCachedResponse(key)) << key;
    // The token-bound sections were answered for the old token: not kept, and not fetched
    // for the new one by this run.
    for (const auto& key : kTokenBound)
        EXPECT_EQ(count(key), 0) << key;
    for (const auto& key : kTokenBound) {
        auto entry = client.lookupCachedResponse(key);
        EXPECT_TRUE(!entry || entry->token() == "tok-2") << key;
    }
}

TEST_F(BootstrapBatch, A404IsRememberedAndLaterRunsGoSingly) {
    routes["POST /bootstrap"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 404, "Not found"), 404);
    };
    testing_support::CapturedLog captured;
    EXPECT_TRUE(batch(false).verified);
    EXPECT_TRUE(captured.contains("[Bootstrap] " + kBase +
                                  " has no bootstrap route - remembered for 24 h"));
    const auto stored = Json::parse(*preferences->getString(keys::kBootstrapUnsupported));
    EXPECT_EQ(stored[kBase], nowMs() + 86'400'000);
    drain();
    EXPECT_EQ(count("POST /public/product"), 1);
    EXPECT_EQ(count("GET /public/server"), 1);

    client.resetResponseCaches();
    EXPECT_TRUE(batch(false).verified);
    drain();
    EXPECT_EQ(count("POST /bootstrap"), 1);
    EXPECT_EQ(count("GET /public/server"), 2);
}

TEST_F(BootstrapBatch, A404WithAFailedKeyCheckRemembersNothingAndResets) {
    routes["POST /bootstrap"] = [](const HttpRequest&) {
        return answer(envelope(nullptr, 404, "Not found"), 404);
    };
    routes["GET /ed25519.pub"] = [](const HttpRequest&) { return answer(envelope(nullptr)); };
    EXPECT_FALSE(batch(true).verified);
    EXPECT_FALSE(preferences->getString(keys::kBootstrapUnsupported));
    EXPECT_EQ(client.sharedEntryCount(), 0u);
}

TEST_F(BootstrapBatch, ABatchTimeOutShortensTheKeyCheckAndPrefetchesOnlyAfterIt) {
    routes["POST /bootstrap"] = [](const HttpRequest&) { return hang(); };
    routes["GET /ed25519.pub"] = [](const HttpRequest&) {
        FakeReply reply = answer(keyEnvelope());
        reply.delay = 3s;
        return reply;
    };
    auto result = std::make_shared<std::optional<BootstrapResult>>();
    startTask(fetchBootstrap(client, memory, true), result);
    timers.advance(8s);
    settle();
    EXPECT_EQ(count("GET /ed25519.pub"), 1);
    EXPECT_EQ(count("GET /public/server"), 0);
    timers.advance(3s);
    settle();
    ASSERT_TRUE(*result);
    EXPECT_TRUE((**result).verified);
    EXPECT_EQ(count("GET /public/server"), 1);
    EXPECT_TRUE(client.failedBatchEndpoints().contains(kBase));

    // The same process never asks this endpoint for the batch again.
    batch(false);
    EXPECT_EQ(count("POST /bootstrap"), 1);
}

TEST_F(BootstrapBatch, AKeyCheckSlowerThanFourSecondsAfterATimeOutFails) {
    routes["POST /bootstrap"] = [](const HttpRequest&) { return hang(); };
    routes["GET /ed25519.pub"] = [](const HttpRequest&) {
        FakeReply reply = answer(keyEnvelope());
        reply.delay = 5s;
        return reply;
    };
    EXPECT_FALSE(batch(true).verified);
    drain();
    EXPECT_EQ(count("GET /public/server"), 0);
    EXPECT_EQ(client.sharedEntryCount(), 0u);
}

TEST_F(BootstrapBatch, AnImplausibleMemoryIsDroppedAndTheBatchSent) {
    preferences->setString(keys::kBootstrapUnsupported,
                           Json{{kBase, nowMs() + 30LL * 3'600'000}}.dump());
    testing_support::CapturedLog captured;
    EXPECT_TRUE(batch(false).verified);
    EXPECT_TRUE(captured.contains(
        "[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far "
        "in the future"));
    EXPECT_EQ(count("POST /bootstrap"), 1);
    EXPECT_FALSE(preferences->getString(keys::kBootstrapUnsupported));
}

TEST_F(BootstrapBatch, TheMemoryHoldsForTwentyFourHoursOnly) {
    const std::string other = "https://other.test/v1";
    preferences->setString(keys::kBootstrapUnsupported,
                           Json{{kBase, nowMs() + 86'400'000}, {other, nowMs() - 1}}.dump());
    EXPECT_TRUE(memory.isRemembered(kBase));
    EXPECT_FALSE(memory.isRemembered(other));
    EXPECT_FALSE(memory.isRemembered("https://unknown.test/v1"));
    timers.setWall(timers.wallNow() + 24h);
    EXPECT_FALSE(memory.isRemembered(kBase));
    // Remembering another endpoint drops the expired entries.
    memory.remember(other);
    EXPECT_EQ(memory.load().size(), 1u);

    for (const char* junk : {"", "not json", "[1]", R"({"a":"text","b":1.5})"}) {
        preferences->setString(keys::kBootstrapUnsupported, junk);
        EXPECT_TRUE(memory.load().empty()) << junk;
    }
}

TEST_F(BootstrapBatch, WithoutAnEndpointNothingIsSentOrReset) {
    client.storeSharedEntry(InFlightRequest::fromSection(
        "GET /public/server", std::nullopt, timers.monotonicNow(), envelope(Json::array())));
    endpoints->setBaseUrl(std::nullopt);
    EXPECT_FALSE(batch(true).verified);
    EXPECT_TRUE(service.exchanges.empty());
    EXPECT_EQ(client.sharedEntryCount(), 1u);
}

} // namespace
} // namespace backend_test
