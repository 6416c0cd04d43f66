// Account, device and auth records: defaults, wrong kinds, odd times and write order.
#include "record_test_support.h"

#include "api/account_records.h"

#include <functional>

using namespace corvalin::api;
using namespace record_tests;

namespace {

// Feeds small JSON texts to the account, device and login record types and compares the text they
// write back, or the kind of failure they raise. A round-trip case holds its expected text as a
// function, so the current time is asked for while the test runs and not when the cases are
// listed. The device list is judged by its size and limit instead, and the request bodies are
// built in code and only written. Because whole texts are compared, the order of members counts as
// much as their values.
class UserAccountRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(UserAccountRecord, ReadsAndWrites) {
    expectRoundTrip<UserAccount>(GetParam());
}

// The id is a number and the times have no milliseconds here; the account case that embeds this
// text expects "9" and ".000Z" back.
const std::string kDevice =
    R"({"id":9,"name":"pc","serial":"s1","system":"linux","status":"ok","address":"1.2.3.4",)"
    R"("user_id":"u1","created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-02T00:00:00Z"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, UserAccountRecord,
    ::testing::Values(
        RoundTrip{"Defaults", "{}",
                  [] {
                      // An empty object still writes id, email, status and both times, while
                      // username, code, role and device are left out. The times use the local
                      // form, unlike those of a bare device record.
                      return R"({"id":"","email":"","status":"active","created_at":")" +
                             nowLocalText() + R"(","updated_at":")" + nowLocalText() + R"("})";
                  }},
        RoundTrip{"FullWithDeviceAndRole",
                  R"({"updated_at":"2025-02-01 08:00:00","id":42,"email":"a@b.c","username":"ann",)"
                  R"("code":"X1","status":"banned","role":"admin","extra":1,"device":)" +
                      kDevice + R"(,"created_at":"2025-01-01T00:00:00.250Z"})",
                  [] {
                      // The input has its members in another order, so this pins the written
                      // order. The number 42 becomes "42" and the unknown member "extra" is
                      // dropped. A time without a zone stays without one and gains ".000", while
                      // ".250Z" is kept as it came.
                      return R"({"id":"42","email":"a@b.c","username":"ann","code":"X1",)"
                             R"("status":"banned","role":"admin","device":{"id":"9","name":"pc",)"
                             R"("serial":"s1","system":"linux","status":"ok","address":"1.2.3.4",)"
                             R"("user_id":"u1","created_at":"2025-01-01T00:00:00.000Z",)"
                             R"("updated_at":"2025-01-02T00:00:00.000Z"},)"
                             R"("created_at":"2025-01-01T00:00:00.250Z",)"
                             R"("updated_at":"2025-02-01T08:00:00.000"})";
                  }},
        RoundTrip{
            "NullsTakeDefaults",
            R"({"id":null,"email":null,"username":null,"status":null,"device":null,)"
            R"("created_at":"2025-01-01","updated_at":"2025-01-01"})",
            exactly(
                R"({"id":"","email":"","status":"active",)"
                R"("created_at":"2025-01-01T00:00:00.000","updated_at":"2025-01-01T00:00:00.000"})")},
        RoundTrip{"EmailNumber", R"({"email":5})", {}, Failure::decode},
        RoundTrip{"DeviceText", R"({"device":"pc"})", {}, Failure::decode},
        RoundTrip{"RoleNumber", R"({"role":1})", {}, Failure::decode},
        RoundTrip{"AccountDeviceUserIdNumber", R"({"device":{"user_id":7}})", {}, Failure::decode},
        RoundTrip{"CreatedAtUnreadable", R"({"created_at":"last week"})", {}, Failure::format},
        RoundTrip{"CreatedAtNumber", R"({"created_at":1700000000})", {}, Failure::decode},
        RoundTrip{"NotAnObject", R"([1])", {}, Failure::decode}),
    caseName);

// Device times are UTC even when the input names no zone: "2025-01-01 10:00:00" comes back as
// "2025-01-01T10:00:00.000Z". An offset such as +01:00 is a format failure and is not converted.
class DeviceRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(DeviceRecord, ReadsAndWrites) {
    expectRoundTrip<Device>(GetParam());
}

// Numbers are accepted for id and user_id but not for name. This is looser than a device inside an
// account, where a numeric user_id fails to decode.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRecord,
    ::testing::Values(
        RoundTrip{"DefaultsAreUtcNow", "{}",
                  [] {
                      // Five texts default to empty and are still written; status and address do
                      // not appear when the input lacks them.
                      return R"({"id":"","user_id":"","name":"","serial":"","system":"",)"
                             R"("created_at":")" +
                             nowUtcText() + R"(","updated_at":")" + nowUtcText() + R"("})";
                  }},
        RoundTrip{
            "NumbersAsText",
            R"({"system":"linux","user_id":7,"id":3,"name":"pc","serial":"s",)"
            R"("created_at":"2025-01-01 10:00:00","updated_at":"2025-01-01T10:00:00Z"})",
            exactly(
                R"({"id":"3","user_id":"7","name":"pc","serial":"s","system":"linux",)"
                R"("created_at":"2025-01-01T10:00:00.000Z","updated_at":"2025-01-01T10:00:00.000Z"})")},
        RoundTrip{"OffsetTimeFails",
                  R"({"created_at":"2025-01-01T10:00:00+01:00"})",
                  {},
                  Failure::format},
        RoundTrip{"NameNumber", R"({"name":1})", {}, Failure::decode}),
    caseName);

struct DeviceListCase {
    std::string name;
    std::string input;
    std::size_t devices;
    // Empty means no usable limit was given, which covers zero as well as an absent member.
    std::optional<std::int64_t> limit;
    bool fails = false;
};

class DeviceListDecode : public FixedClockTest,
                         public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(DeviceListDecode, AcceptsAnyShape) {
    const auto& c = GetParam();
    const Json input = Json::parse(c.input);
    // Parsing was done above, outside failureOf, so the failure compared here can come only from
    // building the list. The expected size and limit of such a case are not looked at.
    if (c.fails) {
        EXPECT_EQ(failureOf([&] { DeviceList::fromJson(input); }), Failure::decode);
        return;
    }
    const auto list = DeviceList::fromJson(input);
    EXPECT_EQ(list.devices.size(), c.devices);
    // The limit is read leniently: "5" gives 5 and 2.9 is cut to 2, while 0, "abc" and 1e300 give
    // no limit instead of an error.
    EXPECT_EQ(list.limit, c.limit);
}

// A bare array counts as the devices, and a plain text or null devices gives an empty list.
// Leniency ends at the structure: devices given as an object, an entry that is not an object, or a
// total given as text fails the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListDecode,
    ::testing::Values(DeviceListCase{"BareArray", R"([{"id":1},{"id":2}])", 2, std::nullopt},
                      DeviceListCase{"Text", R"("nothing")", 0, std::nullopt},
                      DeviceListCase{"LimitText", R"({"devices":[{}],"device_limit":"5"})", 1, 5},
                      DeviceListCase{"LimitZero", R"({"device_limit":0})", 0, std::nullopt},
                      DeviceListCase{"LimitFraction", R"({"device_limit":2.9})", 0, 2},
                      DeviceListCase{"LimitWord", R"({"device_limit":"abc"})", 0, std::nullopt},
                      DeviceListCase{"LimitHuge", R"({"device_limit":1e300})", 0, std::nullopt},
                      DeviceListCase{"TotalKept", R"({"devices":null,"total":3})", 0, std::nullopt},
                      DeviceListCase{"TotalText", R"({"total":"3"})", 0, std::nullopt, true},
                      DeviceListCase{"EntryNotObject", R"({"devices":[1]})", 0, std::nullopt, true},
                      DeviceListCase{"DevicesObject", R"({"devices":{}})", 0, std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

TEST(AuthRecords, AuthResultReadsIdAsText) {
    // The id comes in as the number 12 and after the token, yet goes out as text and first.
    EXPECT_EQ(AuthResult::fromJson(Json::parse(R"({"token":"t","id":12})")).toJson().dump(),
              R"({"id":"12","token":"t"})");
    // The token gets no such conversion, so a number there throws.
    EXPECT_THROW(AuthResult::fromJson(Json::parse(R"({"token":5})")),
                 corvalin::backend::AppException);
}

struct BodyCase {
    std::string name;
    // A function returning JSON lets one suite cover request types that share no base here.
    std::function<Json()> body;
    std::string expected;
};

class AuthBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(AuthBodies, WriteMembersInOrder) {
    EXPECT_EQ(GetParam().body().dump(), GetParam().expected);
}

// The values are name, serial and system in that order, as the expected bodies show.
const DeviceDescriptor kPc{"Debian", "abc", "linux 12"};

// Absent optional members are left out, but password differs by request: login and reset write it
// as null, while a guest registration omits it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthBodies,
    ::testing::Values(
        BodyCase{
            "LoginByName",
            [] {
                return LoginRequest{std::nullopt, "ann", "pw", kPc}.toJson();
            },
            R"({"username":"ann","password":"pw","name":"Debian","serial":"abc","system":"linux 12"})"},
        BodyCase{"LoginPasswordAlways",
                 [] {
                     // An empty descriptor still writes its three members as empty texts, so the
                     // body keeps its shape.
                     return LoginRequest{"a@b.c", {}, {}, {}}.toJson();
                 },
                 R"({"email":"a@b.c","password":null,"name":"","serial":"","system":""})"},
        BodyCase{
            "RegisterFull",
            [] { return RegisterRequest{"a@b.c", "ann", "pw", kPc, "123456", "R1"}.toJson(); },
            R"({"email":"a@b.c","username":"ann","password":"pw","name":"Debian","serial":"abc",)"
            R"("system":"linux 12","code":"123456","referrer":"R1"})"},
        BodyCase{"RegisterGuest", [] { return RegisterRequest{{}, {}, {}, kPc, {}, {}}.toJson(); },
                 R"({"name":"Debian","serial":"abc","system":"linux 12"})"},
        BodyCase{
            "ResetWithoutCode",
            [] {
                // With no code given, the body has no code member at all, not a null one.
                return PasswordResetRequest{"a@b.c", {}, kPc, {}}.toJson();
            },
            R"({"email":"a@b.c","password":null,"name":"Debian","serial":"abc","system":"linux 12"})"},
        BodyCase{
            "DeleteWithCode",
            [] {
                return AccountDeletionRequest{"a@b.c", {}, "pw", kPc, "9"}.toJson();
            },
            R"({"email":"a@b.c","password":"pw","name":"Debian","serial":"abc","system":"linux 12","code":"9"})"}),
    [](const auto& info) { return info.param.name; });

TEST(AuthRecords, DescriptorMapMembersMustBeTexts) {
    // A null serial and a missing system are both accepted; the null reads as an empty text.
    const auto descriptor = deviceDescriptorFromMap(Json::parse(R"({"name":"pc","serial":null})"));
    EXPECT_EQ(descriptor.name, "pc");
    EXPECT_EQ(descriptor.serial, "");
    // Unlike the ids above, a numeric serial is not turned into text.
    EXPECT_THROW(deviceDescriptorFromMap(Json::parse(R"({"serial":5})")),
                 corvalin::backend::AppException);
}

} // namespace
