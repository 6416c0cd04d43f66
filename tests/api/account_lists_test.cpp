// Devices, orders and wallet against a scripted service in virtual time: the service layer's
// answers (fresh, cached, rate limited, failure codes, code 0 without a list, no token,
// thrown, timed out) and the provider's fields, last error, busy flag and notifications.
#include "service_fixture.h"

#include "backend/preference_keys.h"
#include "platform/preferences_store.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::api;
using namespace api_tests;

namespace {

Json device(Json id, std::string serial) {
    return Json{{"id", std::move(id)},
                {"user_id", "7"},
                {"name", "PC " + serial},
                {"serial", serial},
                {"system", "linux"},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

Json deviceAnswer(std::optional<int> limit = 5) {
    Json data{{"devices", Json::array({device(42, "own-serial"), device("43", "other-serial")})},
              {"total", 2}};
    if (limit)
        data["device_limit"] = *limit;
    return data;
}

Json order(std::string id, std::string status) {
    return Json{{"id", std::move(id)},
                {"product_id", "p1"},
                {"amount", 1},
                {"status", std::move(status)},
                {"payment_methods", Json::array({"card"})}};
}

class AccountListsTest : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        session.signIn("token-1");
        session.deviceId = "42";
        routes["POST /device"] = [] { return ok(deviceAnswer()); };
        routes["GET /order"] = [] {
            return ok(Json{{"orders", Json::array({order("o1", "pending"), order("o2", "paid"),
                                                   order("o3", "pending")})}});
        };
    }

    ResultMap devices() { return *run(services.getDevices()); }
    ResultMap orders() { return *run(services.getOrders()); }
    int countChanges(const std::function<void()>& action) {
        return api_tests::countChanges(provider, action);
    }
    int deletions() const {
        int total = 0;
        for (const auto& [key, times] : asked)
            total += key.rfind("DELETE ", 0) == 0 ? times : 0;
        return total;
    }

    QObject context;
    ApiProvider provider{session, services};
};

// --- devices: the service layer ------------------------------------------------------------------

TEST_F(AccountListsTest, DeviceListIsStoredMarkedPublishedAndCopiedToThePreferences) {
    testing_support::TempDir dir;
    platform::PreferencesStore prefs(std::filesystem::path(dir.path()) / "prefs.json");
    session.prefs = &prefs;
    std::vector<Json> published;
    auto subscription = session.deviceStream.view().listen(
        &context, {[&](const Json& list) { published.push_back(list); }, {}});

    ResultMap answer = devices();
    backend_test::settle();
    EXPECT_EQ(resultCode(answer), 0);
    EXPECT_EQ(resultMessage(answer), "Devices retrieved successfully");
    const Json& data = resultData(answer);
    EXPECT_EQ(data["total"], 2);
    EXPECT_EQ(data["limit"], 2) << "a device page is as long as its list";
    EXPECT_EQ(data["device_limit"], 5);
    EXPECT_FALSE(data.contains("fromCache"));
    EXPECT_EQ(data["devices"][0]["is_current"], true) << "id 42 as a number matches \"42\"";
    EXPECT_EQ(data["devices"][1]["is_current"], false);
    EXPECT_EQ(services.cachedDeviceLimit, 5);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], session.devices);
    EXPECT_EQ(Json::parse(*prefs.getString(backend::prefs::kUserDevices)), session.devices);
}

struct DeviceCase {
    const char* name;
    bool cachedFirst;
    std::function<void(AccountListsTest&)> arrange;
    int code;
    std::string message;
    bool fromCache;
    bool withDeviceLimit;
    std::size_t listed;
};

class DeviceFallbacks : public AccountListsTest,
                        public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceFallbacks, PreferOlderDataToAnError) {
    const DeviceCase& c = GetParam();
    if (c.cachedFirst)
        devices();
    c.arrange(*this);
    ResultMap answer = devices();
    EXPECT_EQ(resultCode(answer), c.code) << answer.dump();
    EXPECT_EQ(resultMessage(answer), c.message);
    const Json& data = resultData(answer);
    EXPECT_EQ(data.value("fromCache", false), c.fromCache);
    EXPECT_EQ(data.contains("device_limit"), c.withDeviceLimit);
    EXPECT_EQ(data["devices"].size(), c.listed);
    EXPECT_EQ(data["limit"], c.listed == 0 ? 50 : static_cast<int>(c.listed));
}

const auto kNoDataAnswer = [] { return envelope(0, "ok", nullptr); };

INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceFallbacks,
    ::testing::Values(
        DeviceCase{"RateLimitedWithList", true,
                   [](AccountListsTest& t) {
                       t.routes["POST /device"] = [] { return envelope(429, "Too many", nullptr); };
                   },
                   429, kRateLimitedUsingCache, true, true, 2},
        DeviceCase{"FailureCodeWithList", true,
                   [](AccountListsTest& t) {
                       t.routes["POST /device"] = [] { return envelope(503, "", nullptr); };
                   },
                   503, "", true, true, 2},
        DeviceCase{"CodeZeroWithoutListKeepsTheList", true,
                   [](AccountListsTest& t) { t.routes["POST /device"] = kNoDataAnswer; }, 0, "ok",
                   true, true, 2},
        DeviceCase{"CodeZeroWithoutListIsEmpty", false,
                   [](AccountListsTest& t) { t.routes["POST /device"] = kNoDataAnswer; }, 0,
                   "No devices found", false, false, 0},
        DeviceCase{"FailureCodeWithoutList", false,
                   [](AccountListsTest& t) {
                       t.routes["POST /device"] = [] { return envelope(503, "Down", nullptr); };
                   },
                   0, "No devices found", false, false, 0},
        DeviceCase{"NoTokenWithList", true,
                   [](AccountListsTest& t) { t.session.tokenValue.reset(); }, 0,
                   "Using cached devices", true, false, 2},
        DeviceCase{"ThrownWithList", true, [](AccountListsTest& t) { t.session.failSteps = true; },
                   0, "Devices retrieved from cache", true, false, 2},
        DeviceCase{"TimedOutWithList", true,
                   [](AccountListsTest& t) {
                       t.routes["POST /device"] = [] { return backend_test::hang(); };
                   },
                   408, "Request timeout", true, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountListsTest, ThrownFetchFallsBackToThePreferencesCopyOnlyWhenItReads) {
    testing_support::TempDir dir;
    platform::PreferencesStore prefs(std::filesystem::path(dir.path()) / "prefs.json");
    session.prefs = &prefs;
    session.failSteps = true;
    std::vector<Json> published;
    auto subscription = session.deviceStream.view().listen(
        &context, {[&](const Json& list) { published.push_back(list); }, {}});

    prefs.setString(backend::prefs::kUserDevices, R"([{"id": "42"}, 7])");
    EXPECT_EQ(resultMessage(devices()), "No devices found") << "a list with a non-map fails";

    prefs.setString(backend::prefs::kUserDevices, R"([{"id": "42", "serial": "own-serial"}])");
    ResultMap answer = devices();
    EXPECT_EQ(resultMessage(answer), "Devices retrieved from cache");
    EXPECT_TRUE(resultData(answer).contains("device_limit"));
    EXPECT_EQ(session.devices[0]["is_current"], true);
    backend_test::settle();
    EXPECT_EQ(published.size(), 1u) << "the restored list is published";
}

TEST_F(AccountListsTest, CurrentDeviceComesFromTheMarkedList) {
    EXPECT_EQ(resultCode(*run(services.getCurrentDevice())), 404);
    devices();
    ResultMap answer = *run(services.getCurrentDevice());
    EXPECT_EQ(resultMessage(answer), "Current device retrieved");
    EXPECT_EQ(resultData(answer)["serial"], "own-serial");
    EXPECT_EQ(count("POST /device"), 1) << "the lookup sends nothing";
}

TEST_F(AccountListsTest, RemovingADevice) {
    devices();
    for (const std::string identifier : {"42", "own-serial"}) {
        ResultMap refused = *run(services.removeDevice(identifier));
        EXPECT_EQ(resultCode(refused), 400);
        EXPECT_EQ(resultMessage(refused), "The current device cannot be removed");
    }
    EXPECT_EQ(deletions(), 0) << "refused without a request";

    routes["DELETE /device/other-serial"] = [] { return envelope(0, "Device removed", nullptr); };
    ResultMap removed = *run(services.removeDevice("other-serial"));
    EXPECT_EQ(resultMessage(removed), "Device removed successfully");
    ASSERT_EQ(session.devices.size(), 1u) << "the list loses the device at once";
    EXPECT_EQ(session.devices[0]["serial"], "own-serial");

    routes["DELETE /device/gone"] = [] { return envelope(404, "", nullptr); };
    EXPECT_EQ(resultMessage(*run(services.removeDevice("gone"))), "Failed to remove device");

    session.failSteps = true;
    EXPECT_EQ(resultMessage(*run(services.removeDevice("x"))),
              "Failed to remove device: storage exploded");
    session.failSteps = false;
    session.tokenValue.reset();
    EXPECT_EQ(resultCode(*run(services.removeDevice("x"))), 401);
}

TEST_F(AccountListsTest, IdsTravelAsOneEncodedPathSegment) {
    std::vector<std::string> paths;
    ScopedOperationObserver observer([&](const Operation& op) { paths.push_back(op.path); });
    run(services.removeDevice("a/b?c"));
    run(services.cancelOrder("../o1"));
    run(services.markNoticeRead("n/1"));
    EXPECT_EQ(paths, (std::vector<std::string>{"/device/a%2Fb%3Fc", "/order/..%2Fo1",
                                               "/notices/n%2F1/read"}));
}

// --- orders: the service layer -------------------------------------------------------------------

TEST_F(AccountListsTest, OrderListIsStoredAndPublished) {
    ResultMap answer = orders();
    EXPECT_EQ(resultMessage(answer), "Orders retrieved successfully");
    EXPECT_EQ(resultData(answer)["total"], 3);
    EXPECT_EQ(resultData(answer)["limit"], 50);
    EXPECT_EQ(services.cachedOrders.size(), 3u);
}

struct OrderCase {
    const char* name;
    bool cachedFirst;
    std::function<void(AccountListsTest&)> arrange;
    int code;
    std::string message;
    Json data; // null, or the expected total and fromCache
};

class OrderFallbacks : public AccountListsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderFallbacks, AnswerAsTheListPromises) {
    const OrderCase& c = GetParam();
    if (c.cachedFirst)
        orders();
    c.arrange(*this);
    ResultMap answer = orders();
    EXPECT_EQ(resultCode(answer), c.code) << answer.dump();
    EXPECT_EQ(resultMessage(answer), c.message);
    const Json& data = resultData(answer);
    if (c.data.is_null()) {
        EXPECT_TRUE(data.is_null());
        return;
    }
    EXPECT_EQ(data["total"], c.data["total"]);
    EXPECT_EQ(data["offset"], 0);
    EXPECT_EQ(data["limit"], 50);
    EXPECT_EQ(data.value("fromCache", false), c.data["fromCache"]);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OrderFallbacks,
    ::testing::Values(
        OrderCase{"NoToken", true, [](AccountListsTest& t) { t.session.tokenValue.reset(); }, 401,
                  "Authentication required", Json{{"total", 3}, {"fromCache", false}}},
        OrderCase{"RateLimitedWithList", true,
                  [](AccountListsTest& t) {
                      t.routes["GET /order"] = [] { return envelope(429, "Too many", nullptr); };
                  },
                  429, kRateLimitedUsingCache, Json{{"total", 3}, {"fromCache", true}}},
        OrderCase{"FailureCodeWithoutList", false,
                  [](AccountListsTest& t) {
                      t.routes["GET /order"] = [] { return envelope(503, "", nullptr); };
                  },
                  503, "Failed to fetch orders", Json()},
        OrderCase{"CodeZeroWithoutListIsEmpty", false,
                  [](AccountListsTest& t) { t.routes["GET /order"] = kNoDataAnswer; }, 0, "ok",
                  Json{{"total", 0}, {"fromCache", false}}},
        OrderCase{"CodeZeroWithoutListKeepsTheList", true,
                  [](AccountListsTest& t) { t.routes["GET /order"] = kNoDataAnswer; }, 0, "ok",
                  Json{{"total", 3}, {"fromCache", true}}},
        OrderCase{"ThrownWithList", true, [](AccountListsTest& t) { t.session.failSteps = true; },
                  0, "Orders retrieved from cache", Json{{"total", 3}, {"fromCache", true}}},
        OrderCase{"ThrownWithoutList", false,
                  [](AccountListsTest& t) { t.session.failSteps = true; }, 500,
                  "Failed to fetch orders: storage exploded",
                  Json{{"total", 0}, {"fromCache", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountListsTest, CancellingAnOrder) {
    orders();
    std::vector<Json> published;
    auto subscription = services.orderListChanges().view().listen(
        &context, {[&](const Json& list) { published.push_back(list); }, {}});
    routes["DELETE /order/o3"] = [] { return envelope(0, "Order deleted", nullptr); };
    ResultMap answer = *run(services.cancelOrder("o3"));
    backend_test::settle();
    EXPECT_EQ(resultMessage(answer), "Order cancelled successfully");
    EXPECT_EQ(services.cachedOrders[2]["status"], "cancelled");
    ASSERT_EQ(published.size(), 1u);

    routes["DELETE /order/gone"] = [] { return envelope(0, "", nullptr); };
    run(services.cancelOrder("gone"));
    backend_test::settle();
    EXPECT_EQ(published.size(), 1u) << "no matching order, nothing published";

    routes["DELETE /order/o1"] = [] { return envelope(409, "", nullptr); };
    EXPECT_EQ(resultMessage(*run(services.cancelOrder("o1"))), "Failed to cancel order");
    session.failSteps = true;
    ResultMap thrown = *run(services.cancelOrder("o1"));
    EXPECT_EQ(resultCode(thrown), 500);
    EXPECT_EQ(resultMessage(thrown), "Failed to cancel order") << "no error text appended";
    session.failSteps = false;
    session.tokenValue.reset();
    EXPECT_EQ(resultCode(*run(services.cancelOrder("o1"))), 401);
}

// --- wallet: the service layer -------------------------------------------------------------------

TEST_F(AccountListsTest, WalletMapCarriesTheHeldBalanceUnderBothNames) {
    routes["GET /wallet"] = [] {
        return ok(Json{{"id", "w1"},
                       {"balance", 100},
                       {"held_balance", 30},
                       {"currency", "AUD"},
                       {"status", "active"}});
    };
    ResultMap answer = *run(services.getWalletInfo());
    EXPECT_EQ(resultMessage(answer), "Wallet info retrieved");
    const Json& data = resultData(answer);
    EXPECT_EQ(data["held_balance"], 30);
    EXPECT_EQ(data["clearing_balance"], 30);
    EXPECT_EQ(data["available_balance"], 70) << "what still clears is not available";
    EXPECT_TRUE(data["next_available_at"].is_null());

    routes["POST /wallet"] = [] { return envelope(500, "", nullptr); };
    EXPECT_EQ(resultMessage(*run(services.getWalletTransactions())), "Failed to get transactions");
    session.tokenValue.reset();
    EXPECT_EQ(resultMessage(*run(services.getWalletInfo())), "Authentication required");
}

// --- the provider --------------------------------------------------------------------------------

TEST_F(AccountListsTest, ProviderLoadsDevicesAndKeepsAGoodLimit) {
    EXPECT_EQ(provider.deviceLimit(), 10);
    routes["POST /device"] = [] { return ok(deviceAnswer(std::nullopt)); };
    runVoid(provider.loadDevices());
    EXPECT_EQ(provider.deviceLimit(), 10) << "no limit sent: still the default";

    routes["POST /device"] = [] { return ok(deviceAnswer(5)); };
    const int changes = countChanges([&] { runVoid(provider.loadDevices()); });
    EXPECT_EQ(provider.deviceLimit(), 5);
    ASSERT_EQ(provider.devices().size(), 2u);
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.lastError());
    // busy on, the stream's list, the current device found, busy off
    EXPECT_EQ(changes, 4);

    routes["POST /device"] = [] { return ok(deviceAnswer(0)); };
    runVoid(provider.loadDevices());
    EXPECT_EQ(provider.deviceLimit(), 5) << "a limit of 0 is no limit";
}

TEST_F(AccountListsTest, ProviderDeviceFailuresReachTheLastError) {
    runVoid(provider.loadDevices());
    routes["POST /device"] = [] { return envelope(503, "Service down", nullptr); };
    runVoid(provider.loadDevices());
    EXPECT_EQ(provider.lastError(), "Service down");
    EXPECT_EQ(provider.devices().size(), 2u) << "the older list stays";

    session.stepDelay = 31s;
    runVoid(provider.loadDevices());
    EXPECT_EQ(provider.lastError(), "Request timed out. Please try again.");
    EXPECT_FALSE(provider.isLoading());
    session.stepDelay.reset();
    timers.advance(2s);
    backend_test::settle();

    EXPECT_FALSE(*run(provider.removeDevice("42")));
    EXPECT_EQ(provider.lastError(), "The current device cannot be removed");
}

TEST_F(AccountListsTest, ProviderRemovesAnotherDeviceAndReloads) {
    runVoid(provider.loadDevices());
    routes["DELETE /device/other-serial"] = [] { return envelope(0, "", nullptr); };
    routes["POST /device"] = [] {
        return ok(Json{{"devices", Json::array({device(42, "own-serial")})}, {"device_limit", 5}});
    };
    EXPECT_TRUE(*run(provider.removeDevice("other-serial")));
    EXPECT_EQ(provider.devices().size(), 1u);
    EXPECT_EQ(count("POST /device"), 2);
    EXPECT_FALSE(provider.isLoading());
}

TEST_F(AccountListsTest, ProviderOrdersFilterAndCancel) {
    runVoid(provider.loadOrders());
    ASSERT_EQ(provider.orders().size(), 3u);
    EXPECT_EQ(provider.filteredOrders(), provider.orders());
    EXPECT_EQ(countChanges([&] { provider.setOrderStatusFilter("pending"); }), 1);
    Json pending = provider.filteredOrders();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1]["id"], "o3");

    routes["DELETE /order/o1"] = [] { return envelope(0, "", nullptr); };
    EXPECT_TRUE(*run(provider.cancelOrder("o1")));
    EXPECT_EQ(count("GET /order"), 2) << "the list is loaded again";

    routes["DELETE /order/o2"] = [] { return envelope(409, "Only unpaid orders", nullptr); };
    EXPECT_FALSE(*run(provider.cancelOrder("o2")));
    EXPECT_EQ(provider.lastError(), "Only unpaid orders");

    routes["GET /order"] = [] { return envelope(503, "", nullptr); };
    services.cachedOrders = Json::array();
    runVoid(provider.loadOrders());
    EXPECT_EQ(provider.lastError(), "Failed to fetch orders");

    routes["GET /order"] = kNoDataAnswer;
    runVoid(provider.loadOrders());
    EXPECT_FALSE(provider.lastError()) << "code 0 without a list is an empty list";
    EXPECT_TRUE(provider.orders().empty());
}

TEST_F(AccountListsTest, ProviderWallet) {
    routes["GET /wallet"] = [] {
        return ok(Json{{"id", "w1"},
                       {"balance", 100},
                       {"clearing_balance", 20},
                       {"available_balance", 80},
                       {"currency", "AUD"},
                       {"status", "active"}});
    };
    routes["POST /wallet"] = [] {
        return ok(Json{{"wallet_id", "w1"},
                       {"balance", 100},
                       {"currency", "AUD"},
                       {"transactions", Json::array({Json{{"id", 1}, {"amount", 5}}})}});
    };
    const int changes = countChanges([&] { runVoid(provider.loadWallet()); });
    EXPECT_EQ(changes, 2) << "busy on, busy off";
    EXPECT_EQ(provider.walletBalance(), 100);
    EXPECT_EQ(provider.clearingBalance(), 20);
    EXPECT_EQ(provider.availableBalance(), 80);
    EXPECT_EQ(provider.walletId(), "w1");
    EXPECT_EQ(provider.walletTransactions().size(), 1u);

    routes["GET /wallet"] = [] { return envelope(500, "Broken", nullptr); };
    runVoid(provider.loadWallet());
    EXPECT_EQ(provider.walletBalance(), 100) << "a failure code leaves the old values";
    EXPECT_FALSE(provider.lastError());

    session.stepDelay = 31s;
    runVoid(provider.loadWallet());
    EXPECT_EQ(provider.lastError(), "Failed to load wallet data");
    EXPECT_FALSE(provider.isLoading());
    session.stepDelay.reset();
    timers.advance(2s);
    backend_test::settle();
}

} // namespace
