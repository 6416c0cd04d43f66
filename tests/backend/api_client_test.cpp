#include "api_client_fixture.h"

#include "backend/api_errors.h"
#include "backend/path_segment.h"
#include "hostile_json.h"

#include <gmock/gmock.h>

namespace backend_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using ::testing::StartsWith;
using Headers = corvalin::platform::HeaderList;

// --- headers -------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    bool holdToken;
    bool requiresAuth;
    bool sendTokenIfHeld;
    bool routeGlobal;
    bool roomInstalled;
    Headers extra;
    Headers expected;
};

class RequestHeaders : public ApiClientFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RequestHeaders, AreTheFixedSetInOrder) {
    const HeaderCase& c = GetParam();
    if (c.holdToken)
        client.setToken("tok");
    client.setRouteModeGlobal(c.routeGlobal);
    if (c.roomInstalled)
        client.installRoomId();
    SendOptions options;
    options.requiresAuth = c.requiresAuth;
    options.sendTokenIfHeld = c.sendTokenIfHeld;
    options.headers = c.extra;
    send("/wallet", "GET", options);
    ASSERT_EQ(service.exchanges.size(), 1u);
    EXPECT_EQ(service.exchanges[0].request.headers, c.expected);
    EXPECT_EQ(service.exchanges[0].request.url.toString().toStdString(),
              "https://api.test/v1/wallet");
}

const std::string kRoom(44, 'R');

// The fixed set around the entries that vary: JSON first, platform and route mode last.
Headers fixedAround(Headers middle, const std::string& routeMode = "smart") {
    Headers all{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    all.insert(all.end(), middle.begin(), middle.end());
    all.emplace_back("X-Platform", "windows");
    all.emplace_back("X-Route-Mode", routeMode);
    return all;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, RequestHeaders,
    ::testing::Values(
        //         name                           token  auth   ifHeld global room  extra
        HeaderCase{"NoTokenPublic",               false, false, false, false, false, {},
                   fixedAround({})},
        HeaderCase{"TokenHeldButNotAsked",        true,  false, false, false, true,  {},
                   fixedAround({{"X-Room-Id", kRoom}})},
        HeaderCase{"RequiresAuth",                true,  true,  false, true,  true,  {},
                   fixedAround({{"Authorization", "Bearer tok"}, {"X-Room-Id", kRoom}}, "global")},
        HeaderCase{"SendTokenIfHeldWithToken",    true,  false, true,  false, false, {},
                   fixedAround({{"Authorization", "Bearer tok"}})},
        HeaderCase{"SendTokenIfHeldWithoutToken", false, false, true,  false, false, {},
                   fixedAround({})},
        HeaderCase{"ExtraHeadersReplaceDefaults", false, false, false, false, false,
                   {{"accept", "text/plain"}, {"X-Extra", "1"}},
                   {{"Content-Type", "application/json"}, {"Accept", "text/plain"},
                    {"X-Extra", "1"}, {"X-Platform", "windows"}, {"X-Route-Mode", "smart"}}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiClientFixture, SessionBoundRequestWithoutTokenIsAnsweredLocally) {
    SendOptions options;
    options.requiresAuth = true;
    auto response = send("/wallet", "GET", options);
    EXPECT_EQ(response.code, 401);
    EXPECT_EQ(response.message, "Authentication required");
    EXPECT_TRUE(response.isUnauthorized());
    EXPECT_EQ(unauthorizedCalls, 1);
    options.prefetch = true;
    send("/wallet", "GET", options);
    EXPECT_EQ(unauthorizedCalls, 1);
    EXPECT_TRUE(service.exchanges.empty());
}

TEST_F(ApiClientFixture, BodyTravelsWithWritesOnlyAndMethodIsUpperCased) {
    SendOptions options;
    options.body = Json{{"b", 1}, {"a", 2}};
    send("/order", "post", options);
    send("/order/1", "delete");
    send("/thing", "get", options);
    ASSERT_EQ(service.exchanges.size(), 3u);
    EXPECT_EQ(service.exchanges[0].request.method, "POST");
    EXPECT_EQ(service.exchanges[0].request.body, std::optional<std::string>(R"({"b":1,"a":2})"));
    EXPECT_EQ(service.exchanges[1].request.method, "DELETE");
    EXPECT_FALSE(service.exchanges[1].request.body);
    EXPECT_FALSE(service.exchanges[2].request.body);
}

TEST_F(ApiClientFixture, UnsupportedMethodGivesUnexpectedError) {
    auto response = send("/order", "PATCH");
    EXPECT_EQ(response.code, 500);
    EXPECT_EQ(response.message, "Unexpected error: Exception: Unsupported HTTP method: PATCH");
    EXPECT_TRUE(service.exchanges.empty());
}

TEST_F(ApiClientFixture, PathParametersStayOneSegment) {
    send("/order/" + encodePathSegment("a/b c"), "DELETE");
    ASSERT_EQ(service.exchanges.size(), 1u);
    EXPECT_EQ(service.exchanges[0].request.url.toEncoded().toStdString(),
              "https://api.test/v1/order/a%2Fb%20c");
    // Dots inside a parameter that holds "/" stay part of its one segment.
    send("/order/" + encodePathSegment("a/../b"), "DELETE");
    ASSERT_EQ(service.exchanges.size(), 2u);
    EXPECT_EQ(service.exchanges[1].request.url.toEncoded().toStdString(),
              "https://api.test/v1/order/a%2F..%2Fb");
    EXPECT_THROW(send("/order/" + encodePathSegment(".."), "DELETE"), AppException);
    EXPECT_THROW(send("/order/../wallet", "DELETE"), AppException);
    EXPECT_EQ(service.exchanges.size(), 2u) << "nothing sent for a path that escapes its segment";
}

TEST_F(ApiClientFixture, MissingBaseUrlIsRaised) {
    endpoints->setBaseUrl(std::nullopt);
    EXPECT_THROW(send("/wallet"), StateError);
    EXPECT_THROW(client.baseUrl(), StateError);
    EXPECT_TRUE(client.needsDiscovery());
}

// --- envelope decoding -------------------------------------------------------------------

struct EnvelopeCase {
    const char* name;
    FakeReply reply;
    int code;
    std::string message; // exact, or the beginning when `prefix`
    bool prefix;
    std::optional<Json> data;
};

class EnvelopeDecoding : public ApiClientFixture,
                         public ::testing::WithParamInterface<EnvelopeCase> {};

TEST_P(EnvelopeDecoding, GivesTheExpectedEnvelope) {
    const EnvelopeCase& c = GetParam();
    service.handler = [&](const HttpRequest&) { return c.reply; };
    auto capture = std::make_shared<ResponseCapture>();
    SendOptions options;
    options.capture = capture;
    auto response = send("/wallet", "GET", options);
    EXPECT_EQ(response.code, c.code);
    if (c.prefix) {
        EXPECT_THAT(response.message, StartsWith(c.message));
    } else {
        EXPECT_EQ(response.message, c.message);
    }
    EXPECT_EQ(response.data, c.data);
    EXPECT_EQ(service.exchanges.size(), 1u) << "an answer is never retried";
    EXPECT_EQ(capture->status, std::get<HttpResponse>(c.reply.outcome).status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvelopeDecoding,
    ::testing::Values(
        EnvelopeCase{"Full", json(R"({"code":0,"message":"ok","data":{"a":1}})"), 0, "ok", false,
                     Json{{"a", 1}}},
        EnvelopeCase{"EmptyObject", json("{}"), 0, "", false, std::nullopt},
        EnvelopeCase{"Nulls", json(R"({"code":null,"message":null,"data":null})"), 0, "", false,
                     std::nullopt},
        EnvelopeCase{"ServiceCode", json(R"({"code":429,"message":"slow down"})"), 429, "slow down",
                     false, std::nullopt},
        EnvelopeCase{"ErrorStatusWithCodeZero", json(R"({"code":0,"data":[1]})", 500), 0, "", false,
                     Json::array({1})},
        EnvelopeCase{"HtmlPage", json("<html>bad gateway</html>", 200, "text/html"), 500,
                     "Invalid response format from server", false, std::nullopt},
        EnvelopeCase{"EmptyBody", json(""), 500, "Invalid response format from server", false,
                     std::nullopt},
        EnvelopeCase{"NestedTooDeeply", json(testing_support::deeplyNestedJson()), 500,
                     "Invalid response format from server", false, std::nullopt},
        EnvelopeCase{"List", json("[1,2]"), 500, "Unexpected error: ", true, std::nullopt},
        EnvelopeCase{"Text", json(R"("hello")"), 500, "Unexpected error: ", true, std::nullopt},
        EnvelopeCase{"CodeAsText", json(R"({"code":"0"})"), 500, "Unexpected error: ", true,
                     std::nullopt},
        EnvelopeCase{"CodeAsReal", json(R"({"code":1.5})"), 500, "Unexpected error: ", true,
                     std::nullopt},
        EnvelopeCase{"CodeTooLarge", json(R"({"code":99999999999})"), 500,
                     "Unexpected error: ", true, std::nullopt},
        EnvelopeCase{"MessageAsNumber", json(R"({"code":0,"message":5})"), 500,
                     "Unexpected error: ", true, std::nullopt},
        EnvelopeCase{"Latin1Charset",
                     json("{\"message\":\"caf\xe9\"}", 200, "application/json; charset=ISO-8859-1"),
                     0, "caf\xc3\xa9", false, std::nullopt},
        EnvelopeCase{"NoContentTypeIsLatin1", json("{\"message\":\"\xe9\"}", 200, ""), 0,
                     "\xc3\xa9", false, std::nullopt},
        EnvelopeCase{"MalformedUtf8", json("{\"message\":\"\xff\"}"), 500,
                     "Invalid response format from server", false, std::nullopt},
        EnvelopeCase{"NonAsciiInAscii",
                     json("{\"message\":\"\xc3\xa9\"}", 200, "application/json; charset=us-ascii"),
                     500, "Invalid response format from server", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiClientFixture, ConverterFailuresBecomeCode500) {
    service.handler = [](const HttpRequest&) { return json(R"({"code":0,"data":{"at":"x"}})"); };
    auto format =
        runVirtual(client.sendRequest<int>(
                       "/a", [](const Json&) -> int { throw FormatException("time"); }, "GET"),
                   timers);
    EXPECT_EQ(format->code, 500);
    EXPECT_EQ(format->message, "Invalid response format from server");
    auto other = runVirtual(
        client.sendRequest<int>(
            "/a", [](const Json&) -> int { throw AppException("No rule found"); }, "GET"),
        timers);
    EXPECT_EQ(other->message, "Unexpected error: Exception: No rule found");
    auto typed =
        runVirtual(client.sendRequest<std::string>(
                       "/a", [](const Json& d) { return d.at("at").get<std::string>(); }, "GET"),
                   timers);
    EXPECT_EQ(typed->data, std::optional<std::string>("x"));
    EXPECT_EQ(typed->toString(), "ApiResponse(code: 0, message: , data: x)");
}

TEST_F(ApiClientFixture, ConverterIsNotCalledWithoutData) {
    bool called = false;
    runVirtual(client.sendRequest<int>(
                   "/a",
                   [&](const Json&) {
                       called = true;
                       return 1;
                   },
                   "GET"),
               timers);
    EXPECT_FALSE(called);
}

TEST_F(ApiClientFixture, Unauthorized401CallsTheHookOnlyForTheConfigurationRequest) {
    service.handler = [](const HttpRequest&) { return json(R"({"code":401,"message":"no"})"); };
    client.setToken("tok");
    send("/member", "GET");
    send("/user", "POST");
    EXPECT_EQ(unauthorizedCalls, 0);
    send("/member", "post");
    EXPECT_EQ(unauthorizedCalls, 1);
}

TEST_F(ApiClientFixture, HooksReplaceBodyHeadersAndResponse) {
    client.addRequestHook([](const std::string&, const std::string&, RequestParts parts) {
        parts.body = Json{{"hooked", true}};
        parts.headers.emplace_back("X-Hook", "1");
        return parts;
    });
    client.addResponseHook([](ErasedResponse response) {
        response.message = "from hook";
        return response;
    });
    auto response = send("/order", "POST");
    EXPECT_EQ(response.message, "from hook");
    EXPECT_EQ(service.exchanges.at(0).request.body,
              std::optional<std::string>(R"({"hooked":true})"));
    EXPECT_EQ(service.exchanges.at(0).request.headers.back(),
              (std::pair<std::string, std::string>("X-Hook", "1")));
}

TEST_F(ApiClientFixture, FailingOrChangingRequestHooksAreRaised) {
    client.addRequestHook([this](const std::string&, const std::string&, RequestParts parts) {
        client.addRequestHook(
            [](const std::string&, const std::string&, RequestParts p) { return p; });
        return parts;
    });
    EXPECT_THROW(send("/order", "POST"), AppException);
    EXPECT_TRUE(service.exchanges.empty());
}

// --- time-outs and retries, in virtual time ------------------------------------------------

TEST_F(ApiClientFixture, ServerThatNeverAnswersIsTriedFourTimes) {
    service.handler = [](const HttpRequest&) { return hang(); };
    auto response = send("/wallet");
    EXPECT_EQ(response.code, 408);
    EXPECT_EQ(response.message, "Request timeout");
    ASSERT_EQ(service.exchanges.size(), 4u);
    // 30 s per attempt with pauses of 2, 4 and 6 s.
    EXPECT_EQ(sinceFirstExchange(1), 32s);
    EXPECT_EQ(sinceFirstExchange(2), 66s);
    EXPECT_EQ(sinceFirstExchange(3), 102s);
    for (const auto& exchange : service.exchanges)
        EXPECT_TRUE(exchange.aborted);
    ASSERT_TRUE(client.lastDiscoveryFailure());
    EXPECT_EQ(client.lastDiscoveryFailure()->reason, DiscoveryFailureReason::serverUnreachable);
    EXPECT_EQ(client.lastDiscoveryFailure()->detail, "Request timeout after 4 attempts");
}

struct RetryCase {
    const char* name;
    std::string method;
    std::string path;
    FakeReply reply;
    bool quick;
    std::optional<int> maxRetries;
    bool retry;
    std::optional<bool> repeatable;
    std::size_t exchanges;
    int code;
};

class RetryCounts : public ApiClientFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryCounts, MatchTheRules) {
    const RetryCase& c = GetParam();
    service.handler = [&](const HttpRequest&) { return c.reply; };
    client.setToken("tok");
    SendOptions options;
    options.quick = c.quick;
    options.maxRetries = c.maxRetries;
    options.retry = c.retry;
    options.repeatable = c.repeatable;
    auto response = send(c.path, c.method, options);
    EXPECT_EQ(service.exchanges.size(), c.exchanges);
    EXPECT_EQ(response.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryCounts,
    ::testing::Values(
        RetryCase{"QuickKeyedTwice", "GET", "/member", hang(), true, {}, true, {}, 2, 408},
        RetryCase{
            "QuickWithoutKeyIsNotQuick", "GET", "/wallet", hang(), true, {}, true, {}, 4, 408},
        RetryCase{"MaxRetriesZero", "GET", "/wallet", hang(), false, 0, true, {}, 1, 408},
        RetryCase{"RetryOff", "GET", "/wallet", hang(), false, {}, false, {}, 1, 408},
        // A write whose request may have reached the service is never sent twice.
        RetryCase{
            "WriteTimedOutAfterSending", "POST", "/order", hang(true), false, {}, true, {}, 1, 408},
        RetryCase{"WriteLostMidAnswer",
                  "PUT",
                  "/wallet",
                  failure(TransportFailureKind::Protocol, "Connection closed", {}, true),
                  false,
                  {},
                  true,
                  {},
                  1,
                  -1},
        RetryCase{
            "WriteNeverConnected", "POST", "/order", hang(false), false, {}, true, {}, 4, 408},
        RetryCase{"WriteRefusedIsRetried", "POST", "/order", refused(), false, {}, true, {}, 5, -1},
        RetryCase{"PostReadMarkedRepeatable",
                  "POST",
                  "/device",
                  hang(true),
                  false,
                  {},
                  true,
                  true,
                  4,
                  408},
        RetryCase{"SectionReadOverPost", "POST", "/user", hang(true), false, {}, true, {}, 4, 408}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiClientFixture, QuickRequestTimingIsEightSecondsWithATwoSecondPause) {
    service.handler = [](const HttpRequest&) { return hang(); };
    client.setToken("tok");
    SendOptions options;
    options.quick = true;
    send("/bonus", "GET", options);
    ASSERT_EQ(service.exchanges.size(), 2u);
    EXPECT_EQ(sinceFirstExchange(1), 10s);
}

TEST_F(ApiClientFixture, RefusedConnectionResetsThePoolAndRetriesAtOnce) {
    service.handler = [](const HttpRequest&) { return refused(); };
    auto response = send("/wallet");
    EXPECT_EQ(response.code, -1);
    EXPECT_EQ(response.message, "Network error: Connection refused");
    ASSERT_EQ(service.exchanges.size(), 5u);
    EXPECT_EQ(sinceFirstExchange(1), 0s) << "the immediate retry";
    EXPECT_NE(service.exchanges[1].transportId, service.exchanges[0].transportId);
    EXPECT_EQ(sinceFirstExchange(2), 2s);
    EXPECT_EQ(sinceFirstExchange(3), 6s);
    EXPECT_EQ(sinceFirstExchange(4), 12s);
    EXPECT_EQ(client.lastDiscoveryFailure()->reason, DiscoveryFailureReason::noNetwork);
    EXPECT_EQ(client.lastDiscoveryFailure()->detail, "Connection refused");
}

TEST_F(ApiClientFixture, ImmediateRetryGetsTheRemainingBudget) {
    int calls = 0;
    service.handler = [&](const HttpRequest&) {
        FakeReply reply = ++calls == 1 ? refused() : hang();
        if (calls == 1)
            reply.delay = 5s;
        return reply;
    };
    SendOptions options;
    options.maxRetries = 0;
    send("/wallet", "GET", options);
    ASSERT_EQ(service.exchanges.size(), 2u);
    EXPECT_EQ(sinceFirstExchange(1), 5s);
    // The retry had 25 s left of the 30 s attempt.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(timers.monotonicNow() -
                                                               service.exchanges[0].sentAt),
              30s);
}

TEST_F(ApiClientFixture, ConnectTimeoutGetsNoImmediateRetryAndCountsAsUnreachable) {
    service.handler = [](const HttpRequest&) { return connectTimeout(); };
    auto response = send("/wallet");
    EXPECT_EQ(response.code, -1);
    ASSERT_EQ(service.exchanges.size(), 4u);
    EXPECT_EQ(sinceFirstExchange(1), 2s);
    EXPECT_EQ(client.lastDiscoveryFailure()->reason, DiscoveryFailureReason::serverUnreachable);
    EXPECT_EQ(client.lastDiscoveryFailure()->detail, "Request timeout after 4 attempts");
}

TEST_F(ApiClientFixture, FailedNameLookupIsRecordedAsNoNetwork) {
    service.handler = [](const HttpRequest&) {
        return failure(TransportFailureKind::Socket, "Failed host lookup: 'api.test'", -2);
    };
    SendOptions options;
    options.maxRetries = 0;
    send("/wallet", "GET", options);
    EXPECT_EQ(client.lastDiscoveryFailure()->reason, DiscoveryFailureReason::noNetwork);
    EXPECT_EQ(client.lastDiscoveryFailure()->detail, "Failed host lookup: 'api.test'");
    options.recordFailure = false;
    client.clearDiscoveryFailure();
    send("/wallet", "GET", options);
    EXPECT_FALSE(client.lastDiscoveryFailure());
}

// --- the pooled client ---------------------------------------------------------------------

TEST_F(ApiClientFixture, ReplacedClientFinishesItsRequestThenCloses) {
    service.handler = [](const HttpRequest&) {
        FakeReply reply = json(R"({"code":0})");
        reply.delay = 1s;
        return reply;
    };
    auto running = start("/wallet");
    auto old = pool.current();
    EXPECT_EQ(old->inFlight(), 1);
    pool.reset();
    EXPECT_TRUE(old->closeRequested());
    EXPECT_FALSE(old->closed());
    EXPECT_NE(pool.current(), old);
    pool.reset(old); // names a client that is no longer current: nothing happens
    auto current = pool.current();
    EXPECT_FALSE(current->closeRequested());
    timers.advance(1s);
    settle();
    ASSERT_TRUE(*running);
    EXPECT_EQ((*running)->code, 0);
    EXPECT_TRUE(old->closed());
    EXPECT_EQ(service.transportsClosed, 1);
}

} // namespace
} // namespace backend_test
