// The withdrawal's rules without a window: the currency menu and the first choice, the payout
// rules' minimum, fee and rates with the summary arithmetic, the field labels and hints, the
// validation per currency and the six texts of the request.
#include "shop/withdrawal_rules.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvalin;
using namespace corvalin::shop;

namespace {

const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

CurrencySpec spec(std::string_view code) {
    return *currencySpecFor(code);
}

std::string codes(const std::vector<CurrencySpec>& specs) {
    std::string out;
    for (const auto& s : specs)
        out += (out.empty() ? "" : " ") + std::string(s.code);
    return out;
}

TEST(CurrencyMenu, SortedByCodeWithTheYuanAfterTheDollar) {
    EXPECT_EQ(currencySpecs().size(), 21u);
    EXPECT_EQ(codes(currencyMenuOrder()), "AED AUD BDT CAD EUR GBP HKD IDR INR JPY MXN MYR NZD "
                                          "PHP PKR SGD THB TRY USD CNY VND");
}

TEST(CurrencyMenu, FirstChoiceIsTheDollarOfAustraliaWhenSupported) {
    const auto menu = currencyMenuOrder();
    const auto first = [&](const Json& rules) {
        return std::string(initialCurrency(menu, supportedCurrencies(rules)).code);
    };
    EXPECT_EQ(first(Json::object()), "AUD");
    EXPECT_EQ(first(Json{{"supported_currencies", Json::array()}}), "AUD");
    EXPECT_EQ(first(Json{{"supported_currencies", Json::array({"cny", "usd"})}}), "USD");
    EXPECT_EQ(first(Json{{"supported_currencies", Json::array({"xyz"})}}), "AED");
    EXPECT_EQ(supportedCurrencies(Json{{"supported_currencies", Json::array({"cny", "usd"})}}),
              (std::set<std::string>{"CNY", "USD"}));
    EXPECT_EQ(supportedCurrencies(Json::object()), (std::set<std::string>{"AUD", "CNY", "HKD"}));
}

struct FeeCase {
    const char* name;
    Json rules;
    std::int64_t balance;
    const char* code;
    std::int64_t fee;
    const char* percent;
    const char* received;
};

class WithdrawalSummary : public ::testing::TestWithParam<FeeCase> {};

TEST_P(WithdrawalSummary, FeeRateAndWhatArrives) {
    const auto& c = GetParam();
    EXPECT_EQ(withdrawalFixedFee(c.rules), c.fee);
    EXPECT_EQ(feePercentText(withdrawalFeePercent(c.rules, c.code)), c.percent);
    EXPECT_EQ(payoutEstimateText(convertedWithdrawal(c.balance, c.rules, c.code)), c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawalSummary,
    ::testing::Values(
        FeeCase{"FeeAndRate",
                Json{{"withdrawal_fee_config", 200}, {"rate_fee_config", {{"HKD", 0.98}}}}, 60000,
                "HKD", 200, "2%", "\u2248 586.04 AUD"},
        FeeCase{"NoRateForTheCode",
                Json{{"withdrawal_fee_config", 200}, {"rate_fee_config", {{"HKD", 0.98}}}}, 60000,
                "AUD", 200, "0%", "\u2248 598.00 AUD"},
        FeeCase{"NothingConfigured", Json::object(), 50000, "AUD", 0, "0%", "\u2248 500.00 AUD"},
        FeeCase{"HalfPercentRoundsUp", Json{{"rate_fee_config", {{"CNY", 0.985}}}}, 50000, "CNY", 0,
                "2%", "\u2248 492.50 AUD"},
        FeeCase{"HalfCentRoundsAway", Json{{"rate_fee_config", {{"CNY", 0.5}}}}, 50001, "CNY", 0,
                "50%", "\u2248 250.01 AUD"},
        FeeCase{"FeeAboveBalance", Json{{"withdrawal_fee_config", 700}}, 500, "AUD", 700, "0%",
                "\u2248 -2.00 AUD"},
        FeeCase{"FractionalFeeCents", Json{{"withdrawal_fee_config", 199.5}}, 50000, "AUD", 200,
                "0%", "\u2248 498.00 AUD"},
        FeeCase{"RateNotANumber", Json{{"rate_fee_config", {{"AUD", "0.9"}}}}, 50000, "AUD", 0,
                "0%", "\u2248 500.00 AUD"},
        // A figure beyond any real amount is no fee at all: the arithmetic stays exact.
        FeeCase{"LowestIntegerFee",
                Json{{"withdrawal_fee_config", std::numeric_limits<std::int64_t>::min()}}, 50000,
                "AUD", 0, "0%", "\u2248 500.00 AUD"},
        FeeCase{"HighestIntegerFee",
                Json{{"withdrawal_fee_config", std::numeric_limits<std::int64_t>::max()}}, -50000,
                "AUD", 0, "0%", "\u2248 -500.00 AUD"},
        FeeCase{"UnsignedFee",
                Json{{"withdrawal_fee_config", std::numeric_limits<std::uint64_t>::max()}}, 50000,
                "AUD", 0, "0%", "\u2248 500.00 AUD"},
        FeeCase{"HugeRealFee", Json{{"withdrawal_fee_config", 1e300}}, 50000, "AUD", 0, "0%",
                "\u2248 500.00 AUD"},
        FeeCase{"LargestRealFee", Json{{"withdrawal_fee_config", 1e15}}, 50000, "AUD",
                1'000'000'000'000'000, "0%", "\u2248 -9999999999500.00 AUD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithdrawalMinimum, DefaultsToFiveHundredDollars) {
    EXPECT_EQ(minimumWithdrawal(Json::object()), 50000);
    EXPECT_EQ(minimumWithdrawal(Json{{"min_withdraw_config", 1000}}), 1000);
    EXPECT_EQ(minimumWithdrawal(Json{{"min_withdraw_config", "1000"}}), 50000);
    EXPECT_EQ(minimumWithdrawal(Json{{"min_withdraw_config", -9.3e18}}), 50000);
}

TEST(WithdrawalFields, LabelsAndHintsPerCurrency) {
    const auto& t = english();
    const auto aud = spec("AUD");
    EXPECT_EQ(withdrawalFieldLabel(t, aud.fieldKey1), "BSB Number");
    EXPECT_EQ(withdrawalFieldHint(t, aud.hintKey1), "e.g., 062000");
    EXPECT_EQ(withdrawalFieldHint(t, *aud.hintKey2), "e.g., 12345678");
    EXPECT_EQ(withdrawalFieldLabel(t, aud.regionKey), "State");
    EXPECT_EQ(withdrawalFieldHint(t, aud.regionHintKey), "e.g., NSW");
    EXPECT_EQ(withdrawalFieldLabel(t, *aud.postcodeKey), "Postcode");
    EXPECT_EQ(withdrawalFieldHint(t, *aud.postcodeHintKey), "e.g., 2000");
    const auto cny = spec("CNY");
    EXPECT_EQ(withdrawalFieldLabel(t, cny.fieldKey1), "Alipay Account");
    EXPECT_EQ(withdrawalFieldHint(t, cny.hintKey1), "Phone or email");
    EXPECT_EQ(accountHolderHint(t, cny), "Enter name (pinyin)");
    EXPECT_EQ(accountHolderHint(t, aud), "Enter account holder name");
    EXPECT_TRUE(cny.regionKey.empty());
    EXPECT_EQ(withdrawalFieldLabel(t, spec("TRY").fieldKey1), "IBAN");
    EXPECT_EQ(withdrawalFieldHint(t, spec("AED").hintKey1), "e.g. DE89370400440532013000");
    EXPECT_EQ(withdrawalFieldLabel(t, spec("MYR").fieldKey1), "SWIFT/BIC");
    EXPECT_EQ(withdrawalFieldLabel(t, spec("CAD").fieldKey1), "Institution Number");
    EXPECT_EQ(withdrawalFieldHint(t, *spec("CAD").hintKey2), "5-digit code");
    EXPECT_EQ(withdrawalFieldLabel(t, spec("HKD").regionKey), "Postal Code");
    EXPECT_EQ(withdrawalFieldLabel(t, "unknownKey"), "unknownKey");
    EXPECT_EQ(withdrawalFieldHint(t, "unknownHint"), "unknownHint");
    EXPECT_EQ(withdrawalInstructions(t, "HKD"),
              "Enter your Hong Kong bank details. Bank code is a 3-digit number.");
    EXPECT_EQ(withdrawalInstructions(t, "TRY"), "Enter your Turkish IBAN (starts with TR).");
    EXPECT_EQ(withdrawalInstructions(t, "XYZ"), "");
    for (const char* code : {"JPY", "VND", "CAD", "BDT"})
        EXPECT_EQ(spec(code).bankFieldCount(), 3) << code;
    for (const char* code : {"CNY", "EUR", "TRY", "PKR", "AED", "MXN", "NZD"})
        EXPECT_EQ(spec(code).bankFieldCount(), 1) << code;
}

WithdrawalEntries filled() {
    WithdrawalEntries e;
    e.name = "Jo Citizen";
    e.bank1 = "062000";
    e.bank2 = "12345678";
    e.bank3 = "999";
    e.address = "1 George St";
    e.city = "Sydney";
    e.region = "NSW";
    e.postcode = "2000";
    return e;
}

using Messages = std::map<WithdrawalField, std::string>;
using F = WithdrawalField;

struct ValidationCase {
    const char* name;
    const char* code;
    std::function<void(WithdrawalEntries&)> change;
    Messages messages;
};

class WithdrawalValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(WithdrawalValidation, MessagesUnderTheFieldsThatFail) {
    const auto& c = GetParam();
    WithdrawalEntries entries = filled();
    c.change(entries);
    EXPECT_EQ(validateWithdrawal(english(), spec(c.code), entries), c.messages);
}

const std::string k20(20, 'x'), k100(100, 'x'), k200(200, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawalValidation,
    ::testing::Values(
        ValidationCase{"AllFilled", "AUD", [](auto&) {}, {}},
        ValidationCase{"BlanksAreEmpty",
                       "AUD",
                       [](auto& e) {
                           e.name = "  \t";
                           e.bank2 = " ";
                           e.postcode = "";
                       },
                       {{F::name, "Enter account holder name"},
                        {F::bank2, "Required"},
                        {F::postcode, "Required"}}},
        ValidationCase{"CnyAsksForPinyin",
                       "CNY",
                       [](auto& e) { e = {}; },
                       {{F::name, "Enter name (pinyin)"}, {F::bank1, "Enter account number"}}},
        ValidationCase{
            "CnyIgnoresAddress", "CNY", [](auto& e) { e.address = e.city = e.region = ""; }, {}},
        ValidationCase{"SingleFieldTooLong",
                       "EUR",
                       [](auto& e) {
                           e.bank1 = k100 + "x";
                           e.name = k100;
                       },
                       {{F::bank1, "Account number is too long (max 100 characters)"}}},
        ValidationCase{"NameTooLong",
                       "EUR",
                       [](auto& e) { e.name = k100 + "x"; },
                       {{F::name, "Name is too long (max 100 characters)"}}},
        ValidationCase{"NameCountsCharactersNotBytes",
                       "EUR",
                       [](auto& e) {
                           e.name.clear();
                           for (int i = 0; i < 100; ++i)
                               e.name += "\u00e9";
                       },
                       {}},
        ValidationCase{"AddressLimit",
                       "HKD",
                       [](auto& e) {
                           e.address = k200;
                           e.region = k20;
                       },
                       {}},
        ValidationCase{"AddressAndPostalTooLong",
                       "HKD",
                       [](auto& e) {
                           e.address = k200 + "x";
                           e.region = k20 + "x";
                       },
                       {{F::address, "Address is too long (max 200 characters)"},
                        {F::region, "Postal code is too long (max 20 characters)"}}},
        ValidationCase{"CityAndPostalEmpty",
                       "HKD",
                       [](auto& e) { e.city = e.region = ""; },
                       {{F::city, "Enter city"}, {F::region, "Enter postal code"}}},
        ValidationCase{"CityTooLong",
                       "GBP",
                       [](auto& e) { e.city = k100 + "x"; },
                       {{F::city, "City name is too long (max 100 characters)"}}},
        ValidationCase{
            "ThreeBankFields",
            "JPY",
            [](auto& e) {
                e.bank1 = e.bank3 = "";
                e.address = "";
            },
            {{F::bank1, "Required"}, {F::bank3, "Required"}, {F::address, "Enter street address"}}},
        ValidationCase{"MultiFieldsHaveNoLimit", "USD", [](auto& e) { e.bank1 = k200; }, {}},
        ValidationCase{
            "AudStateRequired", "AUD", [](auto& e) { e.region = ""; }, {{F::region, "Required"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithdrawalRequired, FollowsTheFieldsTheCurrencyShows) {
    WithdrawalEntries entries = filled();
    EXPECT_TRUE(allRequiredFieldsFilled(spec("AUD"), entries));
    entries.bank3.clear();
    EXPECT_TRUE(allRequiredFieldsFilled(spec("AUD"), entries)) << "AUD has two bank fields";
    EXPECT_FALSE(allRequiredFieldsFilled(spec("JPY"), entries));
    entries.postcode = "  ";
    EXPECT_FALSE(allRequiredFieldsFilled(spec("AUD"), entries));
    EXPECT_TRUE(allRequiredFieldsFilled(spec("HKD"), entries)) << "HKD has no postcode field";
    WithdrawalEntries yuan;
    yuan.name = "Li Lei";
    yuan.bank1 = "13800000000";
    EXPECT_TRUE(allRequiredFieldsFilled(spec("CNY"), yuan));
}

struct RequestCase {
    const char* code;
    const char* account;
    const char* address;
    const char* city;
    const char* post;
};

class WithdrawalRequestTexts : public ::testing::TestWithParam<RequestCase> {};

TEST_P(WithdrawalRequestTexts, JoinsTrimmedFieldsTheCurrencyShows) {
    const auto& c = GetParam();
    WithdrawalEntries entries = filled();
    entries.bank1 = " 062000 ";
    entries.region = " NSW";
    const auto request = withdrawalRequestFor(spec(c.code), entries);
    EXPECT_EQ(request.name, "Jo Citizen");
    EXPECT_EQ(request.account, c.account);
    EXPECT_EQ(request.address, c.address);
    EXPECT_EQ(request.city, c.city);
    EXPECT_EQ(request.post, c.post);
    EXPECT_EQ(request.targetCurrency, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithdrawalRequestTexts,
    ::testing::Values(RequestCase{"AUD", "062000 12345678", "1 George St", "Sydney", "NSW 2000"},
                      RequestCase{"HKD", "062000 12345678", "1 George St", "Sydney", "NSW"},
                      RequestCase{"JPY", "062000 12345678 999", "1 George St", "Sydney", "NSW"},
                      RequestCase{"CNY", "062000", "", "", ""},
                      RequestCase{"EUR", "062000", "1 George St", "Sydney", "NSW"}),
    [](const auto& info) { return std::string(info.param.code); });

} // namespace
