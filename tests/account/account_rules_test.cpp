#include "account/account_rules.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvalin::account;
using corvalin::Json;
using corvalin::texts::AppLocalizations;

namespace {

const AppLocalizations& en() {
    static const std::unique_ptr<AppLocalizations> table = AppLocalizations::forTable("en");
    return *table;
}

TEST(AccountRules, EmailRuleAcceptsAndRefusesAsTheScreensExpect) {
    struct Case {
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"a@b.cd", true},
        {"first.last-x_y@mail.example.org", true},
        {"user@example", false},
        {"user@example.abcdef", false},
        {" user@example.com", false},
        {"user@example.com ", false},
        {"us er@example.com", false},
        {"ü@example.com", false},
        {"@example.com", false},
        {"user@@example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesEmailRule(c.text), c.matches) << c.text;
}

TEST(AccountRules, IdentifierValidatorTakesAnAddressOrAUserName) {
    struct Case {
        const char* value;
        std::optional<std::string_view> error;
    };
    const Case cases[] = {
        {"", en().enterEmailUsername()},
        {"   ", en().enterEmailUsername()},
        {"  user@example.com  ", std::nullopt},
        {"abcd1234", std::nullopt},
        {"abc1234", en().enterValidEmailAddressUsername()},
        {"abcdefghij1234567890x", en().enterValidEmailAddressUsername()},
        {"abcd_1234", en().enterValidEmailAddressUsername()},
        {"user@example", en().enterValidEmailAddressUsername()},
    };
    for (const auto& c : cases) {
        const FieldError error = identifierError(en(), c.value);
        EXPECT_EQ(error, c.error ? std::optional<std::string>(std::string(*c.error)) : std::nullopt)
            << "'" << c.value << "'";
    }
    EXPECT_FALSE(signInPasswordError(en(), "   "));
    EXPECT_EQ(signInPasswordError(en(), ""), std::string(en().enterYourPassword()));
}

TEST(AccountRules, ResetEmailValidatorExplainsUserNamesAndTestsTheTypedValue) {
    EXPECT_EQ(resetEmailError(en(), " "), std::string(en().pleaseEnterYourEmail()));
    EXPECT_EQ(resetEmailError(en(), "abcde12345"),
              std::string(en().accountRegisteredUsernameHasNo()));
    EXPECT_EQ(resetEmailError(en(), "abcd"), std::string(en().pleaseEnterAValidEmail()));
    EXPECT_EQ(resetEmailError(en(), " user@example.com"),
              std::string(en().pleaseEnterAValidEmail()));
    EXPECT_FALSE(resetEmailError(en(), "user@example.com"));
}

TEST(AccountRules, ResetPasswordsMustMatchBeforeTheirLengthIsChecked) {
    EXPECT_EQ(resetPasswordsProblem(en(), "abc", "xyz"), std::string(en().passwordsDoNotMatch()));
    EXPECT_EQ(resetPasswordsProblem(en(), "abc", "abc"), std::string(en().passwordMinLength()));
    EXPECT_FALSE(resetPasswordsProblem(en(), "abcdefgh", "abcdefgh"));
}

TEST(AccountRules, RegistrationValidators) {
    EXPECT_EQ(registerUsernameError(en(), "  "), std::string(en().pleaseEnterAUsername()));
    EXPECT_EQ(registerUsernameError(en(), "abc1234"), std::string(en().use820CharactersLetters()));
    EXPECT_FALSE(registerUsernameError(en(), " abcd1234 "));
    EXPECT_EQ(registerEmailError(en(), ""), std::string(en().enterValidEmailShort()));
    EXPECT_FALSE(registerEmailError(en(), "a@b.cd"));
    EXPECT_EQ(registerPasswordError(en(), "1234567"), std::string(en().passwordMinLengthShort()));
    EXPECT_FALSE(registerPasswordError(en(), "12345678"));
    EXPECT_EQ(registerConfirmationError(en(), "", ""),
              std::string(en().passwordsDoNotMatchShort()));
    EXPECT_EQ(registerConfirmationError(en(), "12345678", "12345679"),
              std::string(en().passwordsDoNotMatchShort()));
    EXPECT_FALSE(registerConfirmationError(en(), "12345678", "12345678"));
}

TEST(AccountRules, UserNameFilterDropsOtherCharactersAndRefusesThe21st) {
    EXPECT_EQ(filterUsernameInput("", "ab_c d1"), "abcd1");
    EXPECT_EQ(filterUsernameInput("abcdefghij0123456789", "abcdefghij0123456789x"),
              "abcdefghij0123456789");
    // A paste longer than the limit is cut to it.
    EXPECT_EQ(filterUsernameInput("", "abcdefghij0123456789XYZ"), "abcdefghij0123456789");
}

TEST(AccountRules, InviteFilterLimitsThenFiltersThenUpperCases) {
    EXPECT_EQ(filterInviteInput("", "ab-c.d 1"), "AB-CD1");
    const std::string full(32, 'A');
    EXPECT_EQ(filterInviteInput(full, full + "b"), full);
    EXPECT_EQ(filterInviteInput("", "é1"), "1");
}

TEST(AccountRules, InviteBonusDaysReadsTheReferBonusEntry) {
    EXPECT_EQ(inviteBonusDays(nullptr), std::nullopt);
    const Json empty = Json::array();
    EXPECT_EQ(inviteBonusDays(&empty), std::nullopt);
    const Json list = Json::parse(R"([{"name":"welcome_bonus","days":3},
                                      {"name":"refer_bonus","days":7.9}])");
    EXPECT_EQ(inviteBonusDays(&list), 7);
    const Json noDays = Json::parse(R"([{"name":"refer_bonus"}])");
    EXPECT_EQ(inviteBonusDays(&noDays), std::nullopt);
    const Json other = Json::parse(R"([{"name":"welcome_bonus","days":3}])");
    EXPECT_EQ(inviteBonusDays(&other), std::nullopt);
}

TEST(AccountRules, RefusalTextsAreMatchedInAnyLetterCase) {
    EXPECT_TRUE(containsIgnoringCase("Username ALREADY TAKEN", "already taken"));
    EXPECT_FALSE(containsIgnoringCase("taken already", "already taken"));
    EXPECT_EQ(trimmedOrNone("  "), std::nullopt);
    EXPECT_EQ(trimmedOrNone(" ab "), "ab");
}

} // namespace
