// The operation table of the endpoint groups against a recording transport: verb, path, session,
// body member order and options of every operation, and how list and record answers decode.
#include "recording_transport.h"
#include "test_helpers.h"

#include "api/endpoint_groups_community.h"
#include "api/endpoint_groups_shop.h"
#include "backend/api_errors.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvalin;
using namespace corvalin::api;
using api_tests::RecordingTransport;
using testing_support::runTask;

namespace {

// An id with a slash, a question mark and a space, the characters that would break a path if
// pasted in raw: "/order/a/b?c d" would gain a segment and a query. Rows that put an id into the
// path send this one and expect the escaped form below, %2F, %3F and %20.
const std::string kOddId = "a/b?c d";
const std::string kOddIdInPath = "a%2Fb%3Fc%20d";
const Json kDescriptor{{"name", "Debian"}, {"serial", "abc"}, {"system", "linux 12"}};
// The members of kDescriptor as body text without braces, so rows can splice them between other
// members. Bodies are compared as strings, so order and spacing count, and a change to the
// descriptor has to be repeated here.
const std::string kDevice = R"("name":"Debian","serial":"abc","system":"linux 12")";

// A real ApiClient on top of recording transports. The transports the pool makes write to one
// shared record, so a test can set the answer before a call and read the requests after it,
// whichever transport carried them.
class GroupFixture {
public:
    GroupFixture()
        : shared(std::make_shared<RecordingTransport::Shared>()),
          pool([shared = shared] { return std::make_unique<RecordingTransport>(shared); }),
          client(std::make_shared<backend::FixedEndpointSource>("https://api.example.test/v1"),
                 pool, platform::systemTimers(), std::string("cm9vbQ==")) {
        client.installRoomId();
    }

    // Members are initialised in the order they are declared: the pool's factory copies this
    // pointer and the client is built from the pool, so shared, pool and client must stay in this
    // order. The factory holds its own copy of the pointer and does not depend on the fixture
    // object.
    std::shared_ptr<RecordingTransport::Shared> shared;
    backend::HttpClientPool pool;
    backend::ApiClient client;
};

// Operations answer with different types, and this turns each into a plain Task<> so that they fit
// one function type in the table. The answer is thrown away since the rows check requests only,
// but an exception still passes through the co_await. Taking the task by value keeps it alive
// while this coroutine waits.
template <typename T> QCoro::Task<> drop(QCoro::Task<Response<T>> task) {
    co_await std::move(task);
}

// One line of the table: the call to make and the request it must produce. The two flags come last
// with their usual values, so a row names them only when it differs.
struct OperationRow {
    // Used as the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, as GoogleTest requires.
    std::string name;
    std::function<QCoro::Task<>(backend::ApiClient&)> invoke;
    std::string method;
    std::string path;
    // Checked twice: against the operation's requiresAuth option and against the presence of an
    // Authorization header on the sent request.
    bool auth;
    std::string body; // "" for none
    bool quick = false;
    // Registration with an account is the one row that turns this off; a row that sets it has to
    // spell out quick as well, since the fields are filled by position.
    bool retry = true;
};

class OperationTable : public ::testing::TestWithParam<OperationRow> {};

// Looks at each operation in two places, first as the group described it, through the observer,
// and then as the transport received it. A fault in the client between the two shows up in the
// second half even when the group is right.
TEST_P(OperationTable, SendsExactlyTheTabledRequest) {
    const OperationRow& row = GetParam();
    GroupFixture fixture;
    // The token is set for every row, public ones included, so a row with auth false proves that a
    // held token is not sent along.
    fixture.client.setToken(std::string("secret-token"));
    std::optional<Operation> seen;
    // The observer must be in place before the call and stay in scope during it. It copies the
    // operation, because seen is read after the call has ended.
    const ScopedOperationObserver observer([&](const Operation& op) { seen = op; });
    ASSERT_TRUE(testing_support::runVoidTask(row.invoke(fixture.client)));

    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, row.method);
    EXPECT_EQ(seen->path, row.path);
    EXPECT_EQ(seen->options.requiresAuth, row.auth);
    EXPECT_EQ(seen->options.quick, row.quick);
    EXPECT_EQ(seen->options.retry, row.retry);
    // The options that no row may set are checked together here instead of having columns. An
    // operation that starts to use one of them needs a new field in OperationRow, or its row fails
    // at this line.
    EXPECT_FALSE(seen->options.sendTokenIfHeld || seen->options.prefetch ||
                 seen->options.maxRetries || seen->options.timeout || seen->options.capture ||
                 !seen->options.headers.empty());

    // Exactly one request: this catches repeats and also guards front() below against an empty
    // list.
    ASSERT_EQ(fixture.shared->requests.size(), 1u);
    const auto& request = fixture.shared->requests.front();
    // The URL is compared fully encoded, so the escapes in an id stay visible. Deleting kOddId
    // must give the base address followed by /order/a%2Fb%3Fc%20d; a decoded form would hide a
    // missing escape.
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded).toStdString(),
              "https://api.example.test/v1" + row.path);
    bool sentToken = false;
    for (const auto& [name, value] : request.headers)
        sentToken |= name == "Authorization";
    EXPECT_EQ(sentToken, row.auth);
    // A missing body and an empty one both read as "" here, while "{}" is a different, real body.
    // The table relies on that: marking a notice read sends "{}", listing devices sends nothing.
    EXPECT_EQ(request.body.value_or(""), row.body);
}

// Binds a group type to a call on it. Group must be named at the call because nothing lets the
// compiler deduce it, while Call is taken from the lambda.
template <typename Group, typename Call>
std::function<QCoro::Task<>(backend::ApiClient&)> run(Call call) {
    // The group lives in the coroutine's frame and so outlasts the awaited operation. The captured
    // call is read through the closure, which stays in the row's std::function; the row must
    // therefore outlive the running task, and the client is held by reference on the same terms.
    return [call](backend::ApiClient& client) -> QCoro::Task<> {
        Group group(client);
        co_await drop(call(group));
    };
}

// Rows read name, call, verb, path, auth, body, then quick and retry. Several pairs share a path
// and differ in the verb alone: POST /member fetches the configuration while GET /member reads the
// membership, and /affiliate, /bonus, /commission and /wallet have such pairs too. A wrong verb
// would thus reach another operation, not an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationTable,
    ::testing::Values(
        OperationRow{"FetchConfig", run<MembershipApi>([](auto& g) { return g.fetchConfig(); }),
                     "POST", "/member", true, ""},
        OperationRow{"GetMembership", run<MembershipApi>([](auto& g) { return g.getMembership(); }),
                     "GET", "/member", true, ""},
        OperationRow{"GetMembershipQuick",
                     run<MembershipApi>([](auto& g) { return g.getMembership(true); }), "GET",
                     "/member", true, "", true},
        OperationRow{"GetProfile", run<UserApi>([](auto& g) { return g.getProfile(); }), "POST",
                     "/user", true, ""},
        OperationRow{"GetProfileQuick", run<UserApi>([](auto& g) { return g.getProfile(true); }),
                     "POST", "/user", true, "", true},
        OperationRow{"ListPublicBonuses",
                     run<PublicApi>([](auto& g) { return g.listPublicBonuses(); }), "POST",
                     "/public/bonus", false, ""},
        OperationRow{"GetLegalDocuments",
                     run<PublicApi>([](auto& g) { return g.getLegalDocuments(); }), "GET",
                     "/public/legal", false, ""},
        OperationRow{"GetRule", run<PublicApi>([](auto& g) { return g.getRule(); }), "GET",
                     "/public/rule", false, ""},
        OperationRow{"ListBonuses", run<BonusApi>([](auto& g) { return g.listBonuses(); }), "GET",
                     "/bonus", true, ""},
        OperationRow{"ListBonusesQuick", run<BonusApi>([](auto& g) { return g.listBonuses(true); }),
                     "GET", "/bonus", true, "", true},
        OperationRow{"ClaimBonus", run<BonusApi>([](auto& g) { return g.claim("welcome_bonus"); }),
                     "POST", "/bonus", true, R"({"name":"welcome_bonus"})"},
        OperationRow{
            "Login",
            run<AuthApi>([](auto& g) { return g.login(kDescriptor, std::nullopt, "ann", "pw"); }),
            "POST", "/auth/login", false, R"({"username":"ann","password":"pw",)" + kDevice + "}"},
        OperationRow{"LoginWithoutDescriptor", run<AuthApi>([](auto& g) {
                         // Without a descriptor the three device members are still sent, as empty
                         // strings, whereas the missing user name is left out altogether.
                         return g.login(std::nullopt, "a@b.c", std::nullopt, "pw");
                     }),
                     "POST", "/auth/login", false,
                     R"({"email":"a@b.c","password":"pw","name":"","serial":"","system":""})"},
        OperationRow{"Register", run<AuthApi>([](auto& g) {
                         // The code and the referrer follow the device members. The two trailing
                         // flags of this row are quick and retry; retry is false, as the transport
                         // failure test further down also shows.
                         return g.registerAccount(kDescriptor, "a@b.c", std::nullopt, "pw",
                                                  "123456", "R1");
                     }),
                     "POST", "/auth/register", false,
                     R"({"email":"a@b.c","password":"pw",)" + kDevice +
                         R"(,"code":"123456","referrer":"R1"})",
                     false, false},
        OperationRow{"RegisterGuest",
                     run<AuthApi>([](auto& g) { return g.registerGuest(kDescriptor); }), "POST",
                     "/auth/register", false, "{" + kDevice + "}"},
        OperationRow{"ResetPassword", run<AuthApi>([](auto& g) {
                         // Shares verb and path with the request for a reset code. The "code"
                         // member alone tells the two apart, so it must be present here and absent
                         // there.
                         return g.resetPassword(kDescriptor, "a@b.c", "new", "9");
                     }),
                     "POST", "/auth/reset", false,
                     R"({"email":"a@b.c","password":"new",)" + kDevice + R"(,"code":"9"})"},
        OperationRow{
            "RequestResetCode",
            run<AuthApi>([](auto& g) { return g.requestResetCode(kDescriptor, "a@b.c", "new"); }),
            "POST", "/auth/reset", false, R"({"email":"a@b.c","password":"new",)" + kDevice + "}"},
        OperationRow{"RequestDeletionCode", run<AuthApi>([](auto& g) {
                         // The password comes before email and user name here, unlike in login,
                         // where it comes last. Arguments of the same kind swapped by mistake
                         // would still compile, and the body in this row is what would show it.
                         return g.requestDeletionCode(kDescriptor, "pw", std::nullopt, "ann");
                     }),
                     "POST", "/auth/delete", false,
                     R"({"username":"ann","password":"pw",)" + kDevice + "}"},
        OperationRow{"DeleteAccount", run<AuthApi>([](auto& g) {
                         // The second half of deletion: same verb and path as the request for a
                         // code, with "code" added at the end.
                         return g.deleteAccount(kDescriptor, "a@b.c", "pw", "9");
                     }),
                     "POST", "/auth/delete", false,
                     R"({"email":"a@b.c","password":"pw",)" + kDevice + R"(,"code":"9"})"},
        OperationRow{"GetDownline", run<AffiliateApi>([](auto& g) { return g.getDownline(2); }),
                     "POST", "/affiliate", true, R"({"depth":2})"},
        OperationRow{"GetDownlineWithoutDepth",
                     run<AffiliateApi>([](auto& g) { return g.getDownline(); }), "POST",
                     "/affiliate", true, "{}"},
        OperationRow{"GetAffiliateInfo", run<AffiliateApi>([](auto& g) { return g.getInfo(); }),
                     "GET", "/affiliate", true, ""},
        OperationRow{"ListNotices", run<NoticeApi>([](auto& g) { return g.list(); }), "GET",
                     "/notices", true, ""},
        OperationRow{"NoticeUnreadCount", run<NoticeApi>([](auto& g) { return g.unreadCount(); }),
                     "GET", "/notices/unread-count", true, ""},
        OperationRow{"MarkNoticeRead", run<NoticeApi>([](auto& g) { return g.markRead(kOddId); }),
                     "POST", "/notices/" + kOddIdInPath + "/read", true, "{}"},
        OperationRow{"MarkAllNoticesRead", run<NoticeApi>([](auto& g) { return g.markAllRead(); }),
                     "POST", "/notices/read-all", true, "{}"},
        OperationRow{"PublishNotice", run<NoticeApi>([](auto& g) { return g.publish("T", "C"); }),
                     "POST", "/admin/notices", true, R"({"title":"T","content":"C"})"},
        OperationRow{"ListOrders", run<OrderApi>([](auto& g) { return g.listOrders(); }), "GET",
                     "/order", true, ""},
        OperationRow{"CreateOrder", run<OrderApi>([](auto& g) { return g.createOrder("p1", 2); }),
                     "POST", "/order", true, R"({"product_id":"p1","amount":2})"},
        OperationRow{"ConfirmOrder", run<OrderApi>([](auto& g) { return g.confirmOrder(kOddId); }),
                     "PUT", "/confirm/order/" + kOddIdInPath, true, ""},
        OperationRow{"DeleteOrder", run<OrderApi>([](auto& g) { return g.deleteOrder(kOddId); }),
                     "DELETE", "/order/" + kOddIdInPath, true, ""},
        OperationRow{"ListDevices", run<DeviceApi>([](auto& g) { return g.listDevices(); }), "POST",
                     "/device", true, ""},
        OperationRow{"RemoveDevice", run<DeviceApi>([](auto& g) { return g.removeDevice(kOddId); }),
                     "DELETE", "/device/" + kOddIdInPath, true, ""},
        OperationRow{"ListProducts", run<ProductApi>([](auto& g) { return g.listProducts(); }),
                     "POST", "/public/product", false, "{}"},
        OperationRow{"ListServers", run<ServerApi>([](auto& g) { return g.listServers(); }), "GET",
                     "/public/server", false, ""},
        OperationRow{"CommissionHistory",
                     run<CommissionApi>([](auto& g) { return g.getHistory(); }), "POST",
                     "/commission", true, ""},
        OperationRow{"CommissionStats", run<CommissionApi>([](auto& g) { return g.getStats(); }),
                     "GET", "/commission", true, ""},
        OperationRow{"SubmitReview", run<ReviewApi>([](auto& g) { return g.submit(5); }), "POST",
                     "/review", true, R"({"stars":5})"},
        OperationRow{"GetReview", run<ReviewApi>([](auto& g) { return g.get(); }), "GET", "/review",
                     true, ""},
        OperationRow{"ListTickets", run<TicketApi>([](auto& g) { return g.list(); }), "GET",
                     "/ticket", true, ""},
        OperationRow{"CreateTicket", run<TicketApi>([](auto& g) { return g.create("S", "C"); }),
                     "POST", "/ticket", true, R"({"subject":"S","content":"C"})"},
        OperationRow{"ReplyTicket", run<TicketApi>([](auto& g) { return g.reply(7, "R"); }), "PUT",
                     "/ticket/7", true, R"({"response":"R"})"},
        OperationRow{"GetWallet", run<WalletApi>([](auto& g) { return g.getWallet(); }), "GET",
                     "/wallet", true, ""},
        OperationRow{"GetTransactions", run<WalletApi>([](auto& g) { return g.getTransactions(); }),
                     "POST", "/wallet", true, ""},
        OperationRow{
            "Withdraw", run<WalletApi>([](auto& g) {
                // The request is filled by position, and the values differ from one another so
                // that two swapped fields change the body. Account and post code travel as
                // strings, in quotes.
                return g.withdraw(WithdrawalRequest{"A", "1", "x", "y", "2000", "AUD"});
            }),
            "PUT", "/wallet", true,
            R"({"name":"A","account":"1","address":"x","city":"y","post":"2000","target_currency":"AUD"})"},
        OperationRow{"CreateSubscription",
                     run<SubscriptionApi>([](auto& g) { return g.create("Monthly"); }), "POST",
                     "/subscribe", true, R"({"plan_name":"Monthly"})"},
        OperationRow{"SubscriptionStatus",
                     run<SubscriptionApi>([](auto& g) { return g.status(kOddId); }), "GET",
                     "/subscribe/status/" + kOddIdInPath, true, ""},
        OperationRow{
            "ConfirmSubscription", run<SubscriptionApi>([](auto& g) {
                // The argument order is method, payment intent, subscription, token, but the body
                // starts with the subscription. Go by the member names when changing either side.
                return g.confirm("card", "pi_1", "sub_1", std::string("tok"));
            }),
            "POST", "/subscribe/confirm", true,
            R"({"subscription_id":"sub_1","payment_intent_id":"pi_1","method":"card","token":"tok"})"},
        OperationRow{"ConfirmSubscriptionWithoutToken", run<SubscriptionApi>([](auto& g) {
                         // A missing token drops the member; it is not sent as null.
                         return g.confirm("card", "pi_1", "sub_1", std::nullopt);
                     }),
                     "POST", "/subscribe/confirm", true,
                     R"({"subscription_id":"sub_1","payment_intent_id":"pi_1","method":"card"})"},
        OperationRow{"CreatePayment", run<PaymentApi>([](auto& g) {
                         return g.create("o1", "card", std::string("tok"), std::string("HALF"));
                     }),
                     "POST", "/payment", true,
                     R"({"id":"o1","method":"card","token":"tok","promo_code":"HALF"})"},
        OperationRow{"CreatePaymentEmptyPromo", run<PaymentApi>([](auto& g) {
                         // An empty promo code counts as none, just like the missing token:
                         // neither member appears in the body.
                         return g.create("o1", "wallet", std::nullopt, std::string());
                     }),
                     "POST", "/payment", true, R"({"id":"o1","method":"wallet"})"},
        OperationRow{"ConfirmPayment", run<PaymentApi>([](auto& g) { return g.confirm(42); }),
                     "PUT", "/confirm/payment/42", true, ""},
        OperationRow{"CheckPromo", run<PromoApi>([](auto& g) { return g.check("HALF"); }), "POST",
                     "/promo", true, R"({"code":"HALF"})"}),
    [](const auto& info) { return info.param.name; });

// The fixture holds no token, so the client answers 401 with its own text. The empty request list
// shows that the refusal did not come from the service.
TEST(EndpointGroups, SessionOperationsWithoutTokenSendNothing) {
    GroupFixture fixture;
    const auto answer = runTask(MembershipApi(fixture.client).getMembership());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 401);
    EXPECT_EQ(answer->message, "Authentication required");
    EXPECT_TRUE(fixture.shared->requests.empty());
}

// The serial is a number instead of text. This surfaces as an AppException from the awaited task
// and not as an answer with an error code, so callers need a handler for it.
TEST(EndpointGroups, BadDescriptorFailsBeforeSending) {
    GroupFixture fixture;
    EXPECT_THROW(runTask(AuthApi(fixture.client).registerGuest(Json{{"serial", 5}})),
                 backend::AppException);
    EXPECT_TRUE(fixture.shared->requests.empty());
}

// The raw body the service gives and what must come of it: the number of servers, the answer's
// code and how its message starts.
struct ListAnswer {
    std::string name;
    std::string body;
    std::optional<std::size_t> servers; // none: no data
    int code = 0;
    // Left empty, it matches whatever the message is, so the successful rows do not check the
    // text.
    std::string messagePrefix;
};

class ServerListAnswers : public ::testing::TestWithParam<ListAnswer> {};

TEST_P(ServerListAnswers, DecodeByTheListRules) {
    GroupFixture fixture;
    // Set before the call, since the transport gives this body as its answer. No token is needed
    // because the server list is a public operation.
    fixture.shared->answer = GetParam().body;
    const auto answer = runTask(ServerApi(fixture.client).listServers());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, GetParam().code);
    // Searching backwards from position 0 can match at the very start only, so this is a "starts
    // with" check.
    EXPECT_EQ(answer->message.rfind(GetParam().messagePrefix, 0), 0u) << answer->message;
    // Keeps "no data" apart from an empty list: {"code":0} must leave data unset, while an empty
    // object must give a list of size 0.
    EXPECT_EQ(answer->data.has_value(), GetParam().servers.has_value());
    // The checks above do not stop the test on failure, so both sides are tested again before they
    // are read.
    if (answer->data && GetParam().servers) {
        EXPECT_EQ(answer->data->size(), *GetParam().servers);
    }
}

// The list may sit under its key or be the data itself, and an object where the list belongs
// counts as empty. One bad element spoils the whole answer: [5] gives code 500 and no data, not a
// shorter list. A time with the offset +02:00 fails too, but under a different message than a
// wrong element type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerListAnswers,
    ::testing::Values(
        ListAnswer{"NoData", R"({"code":0})", std::nullopt},
        ListAnswer{"NullData", R"({"code":0,"data":null})", std::nullopt},
        ListAnswer{"EmptyObject", R"({"code":0,"data":{}})", 0u},
        ListAnswer{"UnderKey", R"({"code":0,"data":{"servers":[{"id":1},{"id":2}]}})", 2u},
        ListAnswer{"BareArray", R"({"code":0,"data":[{"id":1}]})", 1u},
        ListAnswer{"KeyHoldsObject", R"({"code":0,"data":{"servers":{}}})", 0u},
        ListAnswer{"NumberInList", R"({"code":0,"data":{"servers":[5]}})", std::nullopt, 500,
                   "Unexpected error: "},
        ListAnswer{"BadTime",
                   R"({"code":0,"data":{"servers":[{"created_at":"2025-01-01T00:00:00+02:00"}]}})",
                   std::nullopt, 500, "Invalid response format from server"}),
    [](const auto& info) { return info.param.name; });

// One fixture runs through four answers, each set just before its call. The token is needed
// because the last three operations require a session.
TEST(EndpointGroups, DecoderFailureTextsReachTheMessage) {
    GroupFixture fixture;
    fixture.client.setToken(std::string("t"));
    // An empty list of legal documents is a failure here, unlike an empty server list.
    fixture.shared->answer = R"({"code":0,"data":{"legals":[]}})";
    EXPECT_EQ(runTask(PublicApi(fixture.client).getLegalDocuments())->message,
              "Unexpected error: Exception: No legal document found");
    fixture.shared->answer = R"({"code":0,"data":{"id":1}})";
    EXPECT_EQ(runTask(AffiliateApi(fixture.client).getInfo())->message,
              "Unexpected error: Exception: API missing required field: code");
    // The text under "config" is lifted out and handed on unchanged, with no decoding on the way.
    fixture.shared->answer = R"({"code":0,"data":{"config":"Y29uZg=="}})";
    EXPECT_EQ(runTask(MembershipApi(fixture.client).fetchConfig())->data,
              std::optional<std::string>("Y29uZg=="));
    // Deleting an order ignores the data in the reply: the service sends an id, yet the answer
    // carries only the code.
    fixture.shared->answer = R"({"code":0,"data":{"id":"o1"}})";
    const auto deleted = runTask(OrderApi(fixture.client).deleteOrder("o1"));
    EXPECT_EQ(deleted->code, 0);
    EXPECT_FALSE(deleted->data.has_value());
}

// After a transport failure the client cannot know whether the account was created, and a second
// attempt could meet the account made by the first. So a single request must be recorded, and the
// failure comes back as code -1.
TEST(EndpointGroups, RegistrationIsNotRetriedAfterATransportFailure) {
    GroupFixture fixture;
    fixture.shared->failTransport = true;
    const auto registered = runTask(
        AuthApi(fixture.client)
            .registerAccount(kDescriptor, "a@b.c", std::nullopt, "pw", std::nullopt, std::nullopt),
        std::chrono::seconds(30));
    EXPECT_EQ(registered->code, -1);
    EXPECT_EQ(fixture.shared->requests.size(), 1u);
}

} // namespace
