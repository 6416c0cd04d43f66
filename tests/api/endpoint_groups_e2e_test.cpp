// The endpoint groups against the running stand-in over HTTPS, through the real transport and
// the stand-in's throw-away CA: sign-up with a mailed code, sign-in, profile, membership,
// configuration, a paid order, a ticket, notice read marks, device removal, refused calls.
#include "running_standin.h"
#include "test_helpers.h"

#include "api/endpoint_groups_community.h"
#include "api/endpoint_groups_shop.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"
#include "platform/timers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace corvalin;
using namespace corvalin::api;
using namespace std::chrono_literals;
using testing_support::runTask;

using api_tests::kPc;
using api_tests::RunningStandin;

namespace {

// The second device for the removal test. Its serial has to differ from that of kPc, or signing in
// with it would not add a device, and removeDevice below spells the same serial out, so change
// both together.
const Json kLaptop{{"name", "Laptop"}, {"serial", "e2e-serial-2"}, {"system", "linux"}};

TEST_F(RunningStandin, SignUpSignInProfileMembershipAndConfiguration) {
    const std::string token = signUp("e2e-ann@example.test");
    ASSERT_FALSE(token.empty());
    const auto signedIn =
        runTask(AuthApi(client()).login(kPc, "e2e-ann@example.test", std::nullopt, "secret-1"));
    ASSERT_EQ(signedIn->code, 0) << signedIn->message;
    client().setToken(signedIn->data->token);

    const auto profile = runTask(UserApi(client()).getProfile());
    ASSERT_EQ(profile->code, 0) << profile->message;
    EXPECT_EQ(profile->data->email, "e2e-ann@example.test");
    // The device is optional in the profile, so it is asserted before the serial is read through
    // it.
    ASSERT_TRUE(profile->data->device);
    EXPECT_EQ(profile->data->device->serial, "e2e-serial-1");

    const auto membership = runTask(MembershipApi(client()).getMembership());
    ASSERT_EQ(membership->code, 0) << membership->message;
    EXPECT_EQ(membership->data->status, "trial");
    EXPECT_FALSE(membership->data->isExpired());
    const auto config = runTask(MembershipApi(client()).fetchConfig());
    ASSERT_EQ(config->code, 0);
    // Just a lower bound: the configuration must be longer than 100 characters, and its text is
    // not compared.
    EXPECT_GT(config->data->size(), 100u);
}

// Each step feeds the next: the order's id goes into the payment, the payment's id into its
// confirmation, and the order is confirmed once the payment reads "succeeded". The paid membership
// at the end shows that the whole chain took effect.
TEST_F(RunningStandin, OneTimeOrderThroughPaymentToConfirmation) {
    client().setToken(signUp("e2e-bob@example.test"));
    const auto order = runTask(OrderApi(client()).createOrder("2", 1));
    ASSERT_EQ(order->code, 0) << order->message;
    EXPECT_EQ(order->data->orderStatus(), OrderStatus::pending);
    const auto payment = runTask(
        PaymentApi(client()).create(order->data->id, "card", std::string("tok_e2e"), std::nullopt));
    ASSERT_EQ(payment->code, 0) << payment->message;
    // Payment answers stay raw JSON, so the id is taken out by key and as a 64-bit integer, while
    // the order's id above comes from a typed record.
    const auto settled =
        runTask(PaymentApi(client()).confirm((*payment->data)["id"].get<std::int64_t>()));
    EXPECT_EQ((*settled->data)["status"], "succeeded");
    const auto confirmed = runTask(OrderApi(client()).confirmOrder(order->data->id));
    EXPECT_EQ(confirmed->data->orderStatus(), OrderStatus::completed);
    const auto membership = runTask(MembershipApi(client()).getMembership());
    EXPECT_TRUE(membership->data->paid);
    // The account was made by this test, so its list holds just the order created above.
    EXPECT_EQ(runTask(OrderApi(client()).listOrders())->data->size(), 1u);
}

TEST_F(RunningStandin, TicketReplyAndNoticeReadMarks) {
    client().setToken(signUp("e2e-cy@example.test"));
    const auto ticket = runTask(TicketApi(client()).create("Slow", "Tokyo is slow"));
    ASSERT_EQ(ticket->code, 0) << ticket->message;
    const auto replied = runTask(TicketApi(client()).reply(ticket->data->id, "Still slow"));
    ASSERT_EQ(replied->code, 0) << replied->message;
    ASSERT_TRUE(replied->data->responses);
    // One create and one reply give two responses, newest first, which is why the reply is at the
    // front.
    EXPECT_EQ(replied->data->responses->size(), 2u);
    EXPECT_EQ(replied->data->responses->front().txt, "Still slow");

    const auto notices = runTask(NoticeApi(client()).list());
    ASSERT_EQ(notices->code, 0);
    // The count is read before marking and must be above zero, so the last check is relative: 3
    // unread become 2. That needs the first listed notice to be unread, as it is for an account
    // that has marked nothing yet.
    const auto unread = (*notices->data)["unread_count"].get<int>();
    ASSERT_GT(unread, 0);
    const std::string id = (*notices->data)["notices"][0]["id"];
    EXPECT_EQ(runTask(NoticeApi(client()).markRead(id))->code, 0);
    EXPECT_EQ((*runTask(NoticeApi(client()).unreadCount())->data)["unread_count"], unread - 1);
}

// Two sign-ins give two live tokens. The PC's token lists and removes, so the session doing the
// work is not the one that ends, and the laptop's token is kept to be tried afterwards.
TEST_F(RunningStandin, DeviceRemovalAndRefusedCalls) {
    signUp("e2e-dee@example.test");
    const auto laptop =
        runTask(AuthApi(client()).login(kLaptop, "e2e-dee@example.test", std::nullopt, "secret-1"));
    ASSERT_EQ(laptop->code, 0);
    const auto pc =
        runTask(AuthApi(client()).login(kPc, "e2e-dee@example.test", std::nullopt, "secret-1"));
    client().setToken(pc->data->token);
    const auto devices = runTask(DeviceApi(client()).listDevices());
    ASSERT_EQ(devices->data->devices.size(), 2u);
    EXPECT_EQ(devices->data->limit, std::optional<std::int64_t>(3));
    // Devices are removed by serial, not by a numeric id.
    EXPECT_EQ(runTask(DeviceApi(client()).removeDevice("e2e-serial-2"))->code, 0);
    EXPECT_EQ(runTask(DeviceApi(client()).listDevices())->data->devices.size(), 1u);

    // The laptop's session ended with its device: the service refuses its token.
    client().setToken(laptop->data->token);
    const auto refused = runTask(MembershipApi(client()).getMembership());
    EXPECT_EQ(refused->code, 401);
    // Without a token nothing is sent at all.
    client().setToken(std::nullopt);
    // The log's "next" position is compared before and after the call. Reading it through the
    // control path must not move it, or the two values could not be equal.
    const auto before = control("/control/requests")["data"]["next"].get<int>();
    EXPECT_EQ(runTask(MembershipApi(client()).getMembership())->code, 401);
    EXPECT_EQ(control("/control/requests")["data"]["next"].get<int>(), before);
    // The request log shows the client's headers, never the token.
    const Json log = control("/control/requests?since=0")["data"]["requests"];
    // The newest entry is the refused call with the laptop's token, because the call without a
    // token was never sent. That is why an authorization header, masked, can be expected here.
    const Json& last = log.back();
    EXPECT_EQ(last["headers"]["x-platform"], "windows");
    EXPECT_EQ(last["headers"]["authorization"], "Bearer <hidden>");
}

} // namespace
