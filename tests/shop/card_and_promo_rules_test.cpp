// The card form's rules (schemes, Luhn, formatters, validity), the card token request as it
// is built and read, and the promo field's rules.
#include "shop/card_rules.h"
#include "shop/card_token_client.h"
#include "shop/promo_rules.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;

namespace {

// The table sits in a function-local static, so it is built once and the returned reference stays
// valid for the rest of the run.
const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

// Builds a field as it stands just after typing: the selection is collapsed at the end, with both
// offsets equal to the byte count. The inputs in use are ASCII, so bytes and characters agree.
shell::TextValue typed(const std::string& text) {
    return shell::TextValue{text, int(text.size()), int(text.size()), true};
}

TEST(CardRules, SchemesFollowTheTableOrderAndJudgeRangesOnlyWithEnoughDigits) {
    struct Case {
        const char* digits;
        CardType expected;
    };
    // Overlapping prefixes are the point of these rows. "622126" opens Discover's six-digit range,
    // which is tried before UnionPay's "62"; "622926" lies one past that range's end and falls
    // through to UnionPay, and so does "622", which is too short to be judged against six digits.
    // "2720 99" is the last Mastercard prefix and shows that spaces are skipped.
    const Case cases[] = {
        {"", CardType::unknown},
        {"5", CardType::unknown},
        {"55", CardType::mastercard},
        {"4", CardType::visa},
        {"4242 4242", CardType::visa},
        {"2221", CardType::mastercard},
        {"2720 99", CardType::mastercard},
        {"2721", CardType::unknown},
        {"222", CardType::unknown}, // the range needs four digits
        {"34", CardType::amex},
        {"37", CardType::amex},
        {"6011", CardType::discover},
        {"622126", CardType::discover}, // before UnionPay's "62"
        {"622925 1", CardType::discover},
        {"622926", CardType::unionpay},
        {"6200", CardType::unionpay},
        {"622", CardType::unionpay},
        {"645", CardType::discover},
        {"65", CardType::discover},
        {"3528", CardType::jcb},
        {"3590", CardType::unknown},
        {"1234", CardType::unknown},
    };
    // The quotes in the failure message keep the empty input visible.
    for (const Case& test : cases)
        EXPECT_EQ(detectCardType(test.digits), test.expected) << "'" << test.digits << "'";
    EXPECT_EQ(cardTypeText(CardType::amex), "CardType.amex");
    EXPECT_EQ(cardBrandColor(CardType::unknown), 0xFF9E9E9Eu);
    EXPECT_EQ(cardBrandColor(CardType::visa), 0xFF1A1F71u);
}

// Length is part of the Luhn check here, not just of the number check: a number whose digit sum is
// a multiple of ten is still refused when it is too short or too long.
TEST(CardRules, LuhnAndNumberValidity) {
    struct Case {
        const char* number;
        bool luhn;
        bool valid;
    };
    // In a run of "42" pairs the 4 doubles to 8, so each pair adds 10. Twelve digits sum to 60 and
    // twenty to 100, and both fail on length alone. The nineteen-digit row has an allowed length
    // but sums to 76, so it fails on the checksum.
    const Case cases[] = {
        {"4242 4242 4242 4242", true, true},
        {"4242 4242 4242 4241", false, false},
        {"378282246310005", true, true}, // American Express, 15 digits
        {"4222222222222", true, true},   // 13 digits
        {"424242424242", false, false},  // 12 digits: too short
        {"4242424242424242424", false, false},
        {"42424242424242424242", false, false}, // 20 digits: too long
        {"", false, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(isLuhnValid(test.number), test.luhn) << test.number;
        EXPECT_EQ(isCardNumberValid(test.number), test.valid) << test.number;
    }
}

TEST(CardRules, FormattersShapeTheFieldsAndPutTheCaretAtTheEnd) {
    // Both formatters share one signature, previous value then new value, so a plain function
    // pointer can select either of them per row.
    struct Case {
        shell::TextValue (*formatter)(const shell::TextValue&, const shell::TextValue&);
        const char* input;
        const char* expected;
    };
    // The number formatter drops non-digits, stops at sixteen and groups by four: "42-42 ab42"
    // becomes 424242, then "4242 42". The expiry formatter keeps four digits and adds the slash
    // once a third one exists. It shapes without judging, so "1328" becomes "13/28" and the month
    // is left to isExpiryValid.
    const Case cases[] = {
        {cardNumberFormatter, "424242", "4242 42"},
        {cardNumberFormatter, "4242424242424242", "4242 4242 4242 4242"},
        {cardNumberFormatter, "42424242424242429", "4242 4242 4242 4242"}, // no 17th digit
        {cardNumberFormatter, "42-42 ab42", "4242 42"},
        {cardNumberFormatter, "", ""},
        {expiryDateFormatter, "1", "1"},
        {expiryDateFormatter, "12", "12"},
        {expiryDateFormatter, "123", "12/3"},
        {expiryDateFormatter, "12/28", "12/28"}, // pasted
        {expiryDateFormatter, "1328", "13/28"},
        {expiryDateFormatter, "12/", "12"}, // deleting the third digit drops the slash
        {expiryDateFormatter, "122834", "12/28"},
    };
    for (const Case& test : cases) {
        // The previous value is empty in each row, so the expected text follows from the new value
        // alone.
        const shell::TextValue result = test.formatter(shell::TextValue{}, typed(test.input));
        EXPECT_EQ(result.text, test.expected) << test.input;
        // Both ends are compared, because inserted spaces or a slash make the text longer than the
        // input and a caret kept at its old offset would land inside it.
        EXPECT_EQ(result.selectionStart, int(result.text.size())) << test.input;
        EXPECT_EQ(result.selectionEnd, int(result.text.size())) << test.input;
        EXPECT_FALSE(result.composing) << test.input;
    }
}

TEST(CardRules, ExpiryAndCvcValidity) {
    struct Case {
        const char* expiry;
        bool valid;
    };
    // Today is March 2026.
    const Case cases[] = {
        {"03/26", true}, {"02/26", false}, {"12/28", true}, {"13/28", false}, {"00/30", false},
        {"1/30", false}, {"12/3", false},  {"01/99", true}, {"ab/cd", false},
    };
    // The current year and month are arguments, so the result does not depend on the machine's
    // clock. A card is good through its printed month: in March 2026 "03/26" passes and "02/26"
    // does not, while "01/99" is read as 2099.
    for (const Case& test : cases)
        EXPECT_EQ(isExpiryValid(test.expiry, 2026, 3), test.valid) << test.expiry;
    // The required length depends on the scheme: four digits for American Express, three for Visa.
    // A code that suits one is refused for the other.
    EXPECT_TRUE(isCvcValid("123", CardType::visa));
    EXPECT_FALSE(isCvcValid("1234", CardType::visa));
    EXPECT_TRUE(isCvcValid("1234", CardType::amex));
    EXPECT_FALSE(isCvcValid("123", CardType::amex));
    EXPECT_FALSE(isCvcValid("12", CardType::unknown));
}

TEST(CardTokenRequest, IsAFreshFormPostToASecureAddressOnly) {
    // The spaces in the number and around the security code must be gone from the body, and the
    // two-digit year must be widened to 2028. The brackets of the field names are percent-encoded
    // as %5B and %5D.
    const CardDetails card("4242 4242 4242 4242", "07/28", " 123 ");
    const auto body = cardTokenFormBody(card);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "card%5Bnumber%5D=4242424242424242&card%5Bexp_month%5D=07&"
                     "card%5Bexp_year%5D=2028&card%5Bcvc%5D=123");
    // The expiry has to split at the slash into exactly two parts; none or two slashes give no
    // body at all.
    EXPECT_FALSE(cardTokenFormBody(CardDetails("4242", "0728", "123")).has_value());
    EXPECT_FALSE(cardTokenFormBody(CardDetails("4242", "07/2/8", "123")).has_value());

    const auto request =
        buildCardTokenRequest("https://cards.example.test/v1/tokens", "pk_test_1", *body);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->method, "POST");
    // Following a redirect could carry the card data to an address that was not checked here.
    EXPECT_FALSE(request->followRedirects);
    // Only its own headers: no bearer token, room header or platform header of the service.
    const platform::HeaderList expected = {{"Authorization", "Bearer pk_test_1"},
                                           {"Content-Type", "application/x-www-form-urlencoded"},
                                           {"Cache-Control", "no-store"}};
    // The whole list is compared, so an extra header fails the test just as a missing one does.
    EXPECT_EQ(request->headers, expected);

    // The address must parse, use https and carry no user name or password. The loopback hosts
    // further down are the exception that may use plain http.
    for (const char* refused :
         {"http://cards.example.test/v1/tokens", "ftp://cards.example.test/v1/tokens",
          "https://user:pw@cards.example.test/v1/tokens", "not a url", ""})
        EXPECT_FALSE(buildCardTokenRequest(refused, "pk", "a=b").has_value()) << refused;
    for (const char* local : {"http://127.0.0.1:8080/v1/tokens", "http://localhost/v1/tokens",
                              "http://[::1]:9/v1/tokens"})
        EXPECT_TRUE(buildCardTokenRequest(local, "pk", "a=b").has_value()) << local;
}

TEST(CardTokenRequest, AnswersAreReadAsTokenProviderMessageOrFailure) {
    struct Case {
        int status;
        const char* body;
        std::optional<std::string> token;
        std::optional<std::string> message;
        bool failure;
    };
    // An error object without a message is still a readable answer, so the third row sets neither
    // message nor failure. A failure means the answer could not be used: the body is not JSON, or
    // a 200 carries no id.
    const Case cases[] = {
        {200, R"({"id":"tok_1","object":"token"})", "tok_1", std::nullopt, false},
        {402, R"({"error":{"message":"Your card was declined.","code":"card_declined"}})",
         std::nullopt, "Your card was declined.", false},
        {400, R"({"error":{}})", std::nullopt, std::nullopt, false},
        {500, "<html>oops</html>", std::nullopt, std::nullopt, true},
        {200, R"({"object":"token"})", std::nullopt, std::nullopt, true},
    };
    for (const Case& test : cases) {
        platform::HttpResponse response;
        response.status = test.status;
        response.body = test.body;
        const CardTokenOutcome outcome = readCardTokenAnswer(response);
        EXPECT_EQ(outcome.status, test.status) << test.body;
        EXPECT_EQ(outcome.token, test.token) << test.body;
        EXPECT_EQ(outcome.providerMessage, test.message) << test.body;
        EXPECT_EQ(outcome.failure.has_value(), test.failure) << test.body;
    }
}

TEST(PromoRules, FieldFilterPatternAndRefusalTexts) {
    // The filter keeps ASCII letters and digits, raises them to upper case and cuts at eight. The
    // last of these inputs starts with a two-byte UTF-8 letter, of which both bytes must go.
    EXPECT_EQ(filterPromoInput("ab-c d1!2"), "ABCD12");
    EXPECT_EQ(filterPromoInput("abcdefghij"), "ABCDEFGH");
    EXPECT_EQ(filterPromoInput("\xd8\xa7x"), "X");
    struct Case {
        const char* code;
        bool accepted;
    };
    // A code is trimmed and raised to upper case, then accepted if it has eight letters or digits
    // or equals the fixed code. "WELCOME" has seven letters, so it passes solely through the
    // second argument.
    const Case cases[] = {
        {"ABCD1234", true},  {" abcd1234 ", true}, {"ABC1234", false}, {"ABCD12345", false},
        {"ABCD-123", false}, {"welcome", true},    {"WELCOME", true},  {"", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(matchesCouponPattern(test.code, "WELCOME"), test.accepted) << test.code;
    EXPECT_FALSE(matchesCouponPattern("WELCOME", ""));

    const auto& en = english();
    // The status is weighed before the words: 400 gives the promo text even with an empty message,
    // while 409 with "Invalid code" gets the general one. The time-out under 500 is recognised by
    // its wording.
    EXPECT_EQ(promoErrorText(en, 404, "Invalid code"), std::string(en.promoCodeIsntValidNo()));
    EXPECT_EQ(promoErrorText(en, 400, ""), std::string(en.promoCodeIsntValidNo()));
    EXPECT_EQ(promoErrorText(en, 409, "Invalid code"),
              std::string(en.couldntCompletePaymentTryAgain()));
    EXPECT_EQ(promoErrorText(en, 403, "promo"), std::string(en.couldntCompletePaymentTryAgain()));
    EXPECT_EQ(promoErrorText(en, 500, "TimeoutException"), std::string(en.requestTimedOut()));
}

} // namespace
