// The device, order, notice, ticket, rating, wallet, legal and referral operations of the
// provider against the running stand-in, one flow per area.
#include "provider_on_standin.h"

#include "api/endpoint_groups_shop.h"

using namespace corvalin;
using namespace corvalin::api;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

const Json kSecondPc{{"name", "Laptop"}, {"serial", "e2e-serial-2"}, {"system", "linux"}};

class AccountFlowsOnStandin : public api_tests::ProviderOnStandin {
protected:
    const Json* findBy(const Json& list, const char* key, const Json& value) {
        for (const Json& entry : list) {
            if (entry.value(key, Json()) == value)
                return &entry;
        }
        return nullptr;
    }
};

TEST_F(AccountFlowsOnStandin, RemovesAnotherDeviceAndItsSession) {
    const std::string email = "flows-devices@example.test";
    signInAs(email);
    ASSERT_TRUE(provider);
    const auto second =
        runTask(AuthApi(client()).login(kSecondPc, email, std::nullopt, "secret-1"));
    ASSERT_EQ(second->code, 0) << second->message;
    const std::string secondToken = second->data->token;

    ASSERT_TRUE(runVoidTask(provider->loadDevices()));
    ASSERT_EQ(provider->devices().size(), 2u);
    const Json* own = findBy(provider->devices(), "serial", "e2e-serial-1");
    ASSERT_TRUE(own);
    session->deviceId = (*own)["id"].get<std::string>();
    ASSERT_TRUE(runVoidTask(provider->loadDevices()));
    EXPECT_GT(provider->deviceLimit(), 0);

    EXPECT_FALSE(*runTask(provider->removeDevice("e2e-serial-1")));
    EXPECT_EQ(provider->lastError(), "The current device cannot be removed");

    EXPECT_TRUE(*runTask(provider->removeDevice("e2e-serial-2")));
    ASSERT_EQ(provider->devices().size(), 1u);
    EXPECT_EQ(provider->devices()[0]["serial"], "e2e-serial-1");
    EXPECT_EQ(provider->devices()[0]["is_current"], true);

    client().setToken(secondToken);
    EXPECT_EQ(runTask(UserApi(client()).getProfile())->code, 401)
        << "the removed device's session is over";
    session->syncClientToken();
}

TEST_F(AccountFlowsOnStandin, CancelsAnOrder) {
    signInAs("flows-orders@example.test");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(runVoidTask(provider->loadCatalog()));
    ASSERT_FALSE(provider->products().empty());
    const std::string productId = provider->products()[0]["id"].get<std::string>();
    const auto created = runTask(OrderApi(client()).createOrder(productId, 1));
    ASSERT_EQ(created->code, 0) << created->message;

    ASSERT_TRUE(runVoidTask(provider->loadOrders()));
    ASSERT_EQ(provider->orders().size(), 1u);
    provider->setOrderStatusFilter("pending");
    EXPECT_EQ(provider->filteredOrders().size(), 1u);

    EXPECT_TRUE(*runTask(provider->cancelOrder(created->data->id)));
    EXPECT_TRUE(provider->orders().empty()) << "the stand-in drops a cancelled unpaid order";
    EXPECT_FALSE(*runTask(provider->cancelOrder(created->data->id)));
    EXPECT_EQ(provider->lastError(), "Order not found");

    // An order answer of code 0 without a list is an empty list, not a failure.
    control("/control/faults", "POST",
            Json{{"method", "GET"},
                 {"path", "/order"},
                 {"action", "odd_body"},
                 {"status", 200},
                 {"code", 0},
                 {"content_type", "application/json"},
                 {"body", R"({"code":0,"message":"ok","data":null})"},
                 {"times", 1}});
    ASSERT_TRUE(runVoidTask(provider->loadOrders()));
    EXPECT_FALSE(provider->lastError());
    EXPECT_TRUE(provider->orders().empty());
    control("/control/faults", "DELETE");
}

TEST_F(AccountFlowsOnStandin, ReadsAndMarksNotices) {
    signInAs("flows-admin@example.test", "admin");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(provider->isAdmin());
    ASSERT_TRUE(*runTask(provider->publishNotice("Maintenance window", "Tonight from 22:00 UTC.")));
    ASSERT_TRUE(*runTask(provider->publishNotice("New zone online", "Singapore joins the list.")));
    const Json notices = provider->notices(); // a copy: keep it while reading it
    const Json* first = findBy(notices, "title", "Maintenance window");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["is_read"], false);
    const std::int64_t unread = provider->unreadNoticeCount();
    ASSERT_GE(unread, 2);

    EXPECT_TRUE(*runTask(provider->markNoticeRead((*first)["id"].get<std::string>())));
    EXPECT_EQ(provider->unreadNoticeCount(), unread - 1);
    ASSERT_TRUE(*runTask(provider->loadUnreadNoticeCount()));
    EXPECT_EQ(provider->unreadNoticeCount(), unread - 1) << "the service agrees";

    EXPECT_TRUE(*runTask(provider->markAllNoticesRead()));
    ASSERT_TRUE(*runTask(provider->loadNotices()));
    EXPECT_EQ(provider->unreadNoticeCount(), 0);
    for (const Json& entry : provider->notices())
        EXPECT_EQ(entry["is_read"], true);
}

TEST_F(AccountFlowsOnStandin, ServiceRefusesNoticesFromOrdinaryUsers) {
    signInAs("flows-user@example.test");
    ASSERT_TRUE(provider);
    EXPECT_FALSE(*runTask(provider->publishNotice("Maintenance window", "Tonight at ten.")))
        << "refused before a request";
    const ResultMap answer = *runTask(services->publishNotice("Maintenance window", "Tonight."));
    EXPECT_EQ(resultCode(answer), 403) << "and by the service";
}

TEST_F(AccountFlowsOnStandin, OpensATicketAndReadsTheReply) {
    signInAs("flows-ticket@example.test");
    ASSERT_TRUE(provider);
    const auto created = *runTask(provider->submitSupportTicket(
        "Cannot connect", "The tunnel stops after a minute on my laptop."));
    ASSERT_TRUE(created);
    const std::int64_t id = (*created)["id"].get<std::int64_t>();
    EXPECT_EQ((*created)["status"], "open");

    EXPECT_EQ(*runTask(provider->replyToTicket(id, "It happens on every zone.")),
              (Json{{"success", true}}));
    const Json tickets = *runTask(provider->loadSupportTickets());
    const Json* ticket = findBy(tickets, "id", id);
    ASSERT_TRUE(ticket) << tickets.dump();
    const Json& responses = (*ticket)["responses"];
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0]["txt"], "It happens on every zone.");
    EXPECT_NE(responses[1]["from"], "user") << "the support desk's reply";

    const Json missing = *runTask(provider->replyToTicket(id + 1000, "Hello?"));
    EXPECT_EQ(missing["success"], false);
    EXPECT_EQ(missing["error"], "Ticket not found");
}

TEST_F(AccountFlowsOnStandin, RatesTheService) {
    signInAs("flows-rating@example.test");
    ASSERT_TRUE(provider);
    EXPECT_EQ(*runTask(provider->loadRating()), std::nullopt);
    EXPECT_TRUE(*runTask(provider->submitRating(4)));
    EXPECT_EQ(*runTask(provider->loadRating()), 4);
    EXPECT_FALSE(*runTask(provider->submitRating(9))) << "the service takes 1 to 5 stars";
    EXPECT_EQ(*runTask(provider->loadRating()), 4);
}

TEST_F(AccountFlowsOnStandin, WalletLegalDocumentsAndReferral) {
    signInAs("flows-wallet@example.test");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(runVoidTask(provider->loadWallet()));
    EXPECT_FALSE(provider->lastError());
    EXPECT_FALSE(provider->walletId().empty());

    const Json documents = *runTask(provider->loadLegalDocuments());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_FALSE(documents[0]["user_agreement"].get<std::string>().empty());
    ASSERT_TRUE(store->loadLegalDocuments());

    ASSERT_TRUE(runVoidTask(provider->loadReferralCode()));
    EXPECT_FALSE(provider->referralCode().empty());
    EXPECT_FALSE(provider->lastError());
    ASSERT_TRUE(runVoidTask(provider->loadDownline()));
    ASSERT_TRUE(runVoidTask(provider->loadCommissionHistory(true)));
    EXPECT_TRUE(provider->downlineData().contains("downline"));
    EXPECT_TRUE(provider->commissionStats().contains("total_earned"));
}

} // namespace
