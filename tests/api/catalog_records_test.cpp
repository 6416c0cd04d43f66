// Membership, product, order, server and bonus records.
#include "record_test_support.h"

#include "api/catalog_records.h"

using namespace corvalin::api;
using namespace record_tests;

namespace {

const char* kEmptyUsage = R"({"month_bytes":0,"cap_bytes":0,"show_warning":false,)"
                          R"("over_quota":false,"allowed_countries":[],"resets_at":""})";

class MembershipRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(MembershipRecord, ReadsAndWrites) {
    expectRoundTrip<Membership>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MembershipRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            exactly(std::string(R"({"id":"","status":"inactive","expired_at":"","updated_at":"",)"
                                R"("paid":false,"usage":)") +
                    kEmptyUsage + "}")},
        RoundTrip{
            "UsageArrayIsAbsent", R"({"usage":[]})",
            exactly(std::string(R"({"id":"","status":"inactive","expired_at":"","updated_at":"",)"
                                R"("paid":false,"usage":)") +
                    kEmptyUsage + "}")},
        RoundTrip{
            "Full",
            R"({"usage":{"resets_at":"2025-04-01","allowed_countries":["hk",7],"over_quota":true,)"
            R"("show_warning":true,"cap_bytes":1e3,"month_bytes":12.9},"paid":true,"id":5,)"
            R"("status":"active","expired_at":"2025-04-01T00:00:00","updated_at":"x"})",
            exactly(R"({"id":"5","status":"active","expired_at":"2025-04-01T00:00:00",)"
                    R"("updated_at":"x","paid":true,"usage":{"month_bytes":12,"cap_bytes":1000,)"
                    R"("show_warning":true,"over_quota":true,"allowed_countries":["hk","7"],)"
                    R"("resets_at":"2025-04-01"}})")},
        RoundTrip{
            "CountriesNotArray", R"({"usage":{"allowed_countries":"hk"}})",
            exactly(std::string(R"({"id":"","status":"inactive","expired_at":"","updated_at":"",)"
                                R"("paid":false,"usage":)") +
                    kEmptyUsage + "}")},
        RoundTrip{"PaidText", R"({"paid":"yes"})", {}, Failure::decode},
        RoundTrip{"StatusNumber", R"({"status":1})", {}, Failure::decode},
        RoundTrip{"CapText", R"({"usage":{"cap_bytes":"1"}})", {}, Failure::decode}),
    caseName);

class ProductRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(ProductRecord, ReadsAndWrites) {
    expectRoundTrip<Product>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductRecord,
    ::testing::Values(
        RoundTrip{"Defaults", "{}",
                  [] {
                      return R"({"id":"","name":"","price":0,"original_price":null,"period":0.0,)"
                             R"("status":"active","created_at":")" +
                             nowUtcText() + R"(","updated_at":")" + nowUtcText() + R"("})";
                  }},
        RoundTrip{
            "Full",
            R"({"period":30,"original_price":1999.5,"price":999,"name":"Month","id":1,)"
            R"("created_at":"2025-01-01 00:00:00","updated_at":"2025-01-02T00:00:00Z"})",
            exactly(R"({"id":"1","name":"Month","price":999,"original_price":1999,"period":30.0,)"
                    R"("status":"active","created_at":"2025-01-01T00:00:00.000Z",)"
                    R"("updated_at":"2025-01-02T00:00:00.000Z"})")},
        RoundTrip{"PriceFraction", R"({"price":9.5})", {}, Failure::decode},
        RoundTrip{"PeriodText", R"({"period":"30"})", {}, Failure::decode},
        RoundTrip{
            "OffsetTime", R"({"created_at":"2025-01-01T00:00:00+02:00"})", {}, Failure::format}),
    caseName);

struct ListCase {
    std::string name;
    std::string input;
    std::size_t count;
    bool fails = false;
};

class ProductListDecode : public FixedClockTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ProductListDecode, AcceptsAnyShape) {
    const auto& c = GetParam();
    const Json input = Json::parse(c.input);
    if (c.fails) {
        EXPECT_EQ(failureOf([&] { ProductList::fromJson(input); }), Failure::decode);
        return;
    }
    EXPECT_EQ(ProductList::fromJson(input).products.size(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductListDecode,
    ::testing::Values(ListCase{"Array", R"([{},{}])", 2},
                      ListCase{"Data", R"({"data":[{}],"total":1})", 1},
                      ListCase{"ProductsFirst", R"({"products":[],"data":[{}]})", 0},
                      ListCase{"Text", R"("x")", 0},
                      ListCase{"ProductsObject", R"({"products":{}})", 0, true},
                      ListCase{"DataNotArray", R"({"products":[],"data":5})", 0, true},
                      ListCase{"TotalReal", R"({"total":1.5})", 0, true},
                      ListCase{"ElementNumber", R"([1])", 0, true}),
    [](const auto& info) { return info.param.name; });

class OrderRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(OrderRecord, ReadsAndWrites) {
    expectRoundTrip<Order>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            exactly(
                R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[]})")},
        RoundTrip{
            "Full",
            R"({"updated_at":"bad","created_at":"2025-01-01T10:00:00","pk":"pk_1",)"
            R"("payment_methods":["card",2],"status":"COMPLETE","amount":2,"product_id":3,"id":"o1"})",
            exactly(
                R"({"id":"o1","product_id":"3","amount":2,"status":"COMPLETE",)"
                R"("payment_methods":["card","2"],"pk":"pk_1","created_at":"2025-01-01T10:00:00.000Z"})")},
        RoundTrip{"AmountFraction", R"({"amount":1.5})", {}, Failure::decode}),
    caseName);

TEST(OrderRecord, StatusTextsAndIdentity) {
    EXPECT_EQ(orderStatusFromText("COMPLETE"), OrderStatus::completed);
    EXPECT_EQ(orderStatusFromText("Refunded"), OrderStatus::refunded);
    EXPECT_EQ(orderStatusFromText("whatever"), OrderStatus::pending);
    EXPECT_EQ(toString(OrderStatus::refunded), "OrderStatus.refunded");
    Order a, b;
    a.id = b.id = "o1";
    b.amount = 5;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.describe(), "Order(id: o1, productId: , amount: 1, status: pending)");
    EXPECT_EQ(orderFromJsonOrNone(Json::object()), std::nullopt);
    EXPECT_EQ(orderFromJsonOrNone(Json::parse(R"({"amount":"x"})")), std::nullopt);
    EXPECT_EQ(orderFromJsonOrNone(Json::parse(R"({"id":"o1"})"))->id, "o1");
    EXPECT_EQ((OrderRequest{"p1", 2}.toJson().dump()), R"({"product_id":"p1","amount":2})");
}

class ServerRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(ServerRecord, ReadsAndWrites) {
    expectRoundTrip<Server>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            [] {
                return R"({"id":0,"zone":"","addr":"","city":"","country":"","status":"active",)"
                       R"("premium":false,"created_at":")" +
                       nowUtcText() + R"(","updated_at":")" + nowUtcText() + R"("})";
            }},
        RoundTrip{"IdText", R"({"id":"7"})", {}, Failure::decode},
        RoundTrip{"PremiumNumber", R"({"premium":1})", {}, Failure::decode},
        RoundTrip{"DateOnly", R"({"created_at":"2025-01-01"})", {}, Failure::format}),
    caseName);

class BonusRecord : public ::testing::TestWithParam<RoundTrip> {};
TEST_P(BonusRecord, ReadsAndWrites) {
    expectRoundTrip<BonusOffer>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BonusRecord,
    ::testing::Values(
        RoundTrip{"Defaults", "{}", exactly(R"({"name":"","days":0.0})")},
        RoundTrip{
            "Full", R"({"reason":"used","claimed":true,"available":false,"days":7,"name":"w"})",
            exactly(R"({"name":"w","days":7.0,"available":false,"claimed":true,"reason":"used"})")},
        RoundTrip{"DaysText", R"({"days":"7"})", {}, Failure::decode},
        RoundTrip{"ClaimedText", R"({"claimed":"no"})", {}, Failure::decode}),
    caseName);

} // namespace
