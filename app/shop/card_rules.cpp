/*
 * Recognises, checks and formats what is typed into a card form, working only from its arguments
 * and a fixed brand table. Detection, the Luhn check and both formatters first reduce the text to
 * its digits with digitsIn, so spaces and other separators do not matter to them; the expiry and
 * CVC checks look at the text as it stands.
 */
#include "shop/card_rules.h"

#include <charconv>
#include <optional>

namespace corvalin::shop {

namespace {

std::string digitsIn(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

// Succeeds only if the entire text is one number: empty text, trailing characters and overflow all
// give nullopt. A leading minus is accepted, so callers check the range themselves.
std::optional<long long> wholeNumber(std::string_view text) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// A plain prefix such as "51" must match in full, so "5" alone does not. For a range, the width of
// its lower bound says how many leading digits to compare, so both bounds need the same width:
// with "2221-2720", "222" is too short, while "22300" is judged by 2230 and matches.
bool prefixMatches(std::string_view digits, std::string_view prefix) {
    const auto dash = prefix.find('-');
    if (dash == std::string_view::npos)
        return digits.substr(0, prefix.size()) == prefix;
    const auto low = wholeNumber(prefix.substr(0, dash));
    const auto high = wholeNumber(prefix.substr(dash + 1));
    if (!low || !high)
        return false;
    const std::size_t width = dash;
    // A range is judged only once enough digits are there to compare.
    if (digits.size() < width)
        return false;
    const auto head = wholeNumber(digits.substr(0, width));
    return head && *low <= *head && *head <= *high;
}

shell::TextValue collapsedAtEnd(std::string text) {
    shell::TextValue value;
    // The size is read before the text is moved from. The callers pass only ASCII, so the byte
    // count is also the caret position.
    value.selectionStart = value.selectionEnd = static_cast<int>(text.size());
    value.text = std::move(text);
    return value;
}

} // namespace

// detectCardType returns the first match, so Discover has to stay ahead of UnionPay: "622126" fits
// both Discover's range and UnionPay's "62". With fewer digits, as in "6221", the range cannot
// match yet and the answer is UnionPay until the sixth digit.
const std::vector<CardBrand>& cardBrandTable() {
    static const std::vector<CardBrand> table = {
        {CardType::visa, "Visa", 0xFF1A1F71, {"4"}, {13, 16, 19}},
        {CardType::mastercard,
         "Mastercard",
         0xFFEB001B,
         {"51", "52", "53", "54", "55", "2221-2720"},
         {16}},
        {CardType::amex, "American Express", 0xFF006FCF, {"34", "37"}, {15}},
        {CardType::discover,
         "Discover",
         0xFFFF6000,
         {"6011", "622126-622925", "644-649", "65"},
         {16, 19}},
        {CardType::jcb, "JCB", 0xFF0E4C96, {"3528-3589"}, {16, 19}},
        {CardType::unionpay, "UnionPay", 0xFF003B6F, {"62"}, {16, 17, 18, 19}},
    };
    return table;
}

std::uint32_t cardBrandColor(CardType type) {
    for (const CardBrand& brand : cardBrandTable()) {
        if (brand.type == type)
            return brand.color;
    }
    return 0xFF9E9E9E;
}

std::string cardTypeText(CardType type) {
    // Indexed by the enum's value, so the names must keep the order of CardType.
    static constexpr std::array<std::string_view, 7> names = {
        "visa", "mastercard", "amex", "discover", "jcb", "unionpay", "unknown"};
    return "CardType." + std::string(names[static_cast<std::size_t>(type)]);
}

CardType detectCardType(std::string_view text) {
    const std::string digits = digitsIn(text);
    if (digits.empty())
        return CardType::unknown;
    for (const CardBrand& brand : cardBrandTable()) {
        for (std::string_view prefix : brand.prefixes) {
            if (prefixMatches(digits, prefix))
                return brand.type;
        }
    }
    return CardType::unknown;
}

bool isLuhnValid(std::string_view text) {
    const std::string digits = digitsIn(text);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    // Walks from the last digit and doubles every second one. Subtracting 9 from a two-digit
    // product equals adding its digits: 8 becomes 16, then 7, which is 1 + 6.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int digit = *it - '0';
        if (doubled) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

shell::TextValue cardNumberFormatter(const shell::TextValue&, const shell::TextValue& newValue) {
    const std::string digits = digitsIn(newValue.text).substr(0, 16);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            grouped.push_back(' ');
        grouped.push_back(digits[i]);
    }
    return collapsedAtEnd(std::move(grouped));
}

// Waiting for the third digit before adding the slash keeps deletion working: removing the 3 from
// "12/3" leaves "12/", which becomes "12" instead of getting its slash back.
shell::TextValue expiryDateFormatter(const shell::TextValue&, const shell::TextValue& newValue) {
    const std::string digits = digitsIn(newValue.text).substr(0, 4);
    if (digits.empty())
        return shell::TextValue{};
    if (digits.size() <= 2)
        return collapsedAtEnd(digits);
    return collapsedAtEnd(digits.substr(0, 2) + "/" + digits.substr(2));
}

bool isCardNumberValid(std::string_view text) {
    return digitsIn(text).size() >= 13 && isLuhnValid(text);
}

bool isExpiryValid(std::string_view text, int currentYear, int currentMonth) {
    if (text.size() != 5)
        return false;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos)
        return false;
    // Text that is not a number becomes month 0 and fails the range check below. For June 2025,
    // "05/25" is rejected, while "06/25" and "01/26" pass, since the month matters only within the
    // current year.
    const long long month = wholeNumber(text.substr(0, slash)).value_or(0);
    const long long year = wholeNumber(text.substr(slash + 1)).value_or(0);
    const int cy = currentYear % 100;
    return month >= 1 && month <= 12 && year >= cy && !(year == cy && month < currentMonth);
}

int cvcLength(CardType type) {
    return type == CardType::amex ? 4 : 3;
}

bool isCvcValid(std::string_view cvc, CardType type) {
    return static_cast<int>(cvc.size()) == cvcLength(type);
}

} // namespace corvalin::shop
