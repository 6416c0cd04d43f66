#pragma once

// The card form's rules, with no widgets: the scheme of a number by its first digits, the
// Luhn check, the two formatters of the number and expiry fields and the validity of each
// field. None of these functions keeps or logs what it is given.

#include "shell/input_formatters.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::shop {

enum class CardType { visa, mastercard, amex, discover, jcb, unionpay, unknown };

struct CardBrand {
    CardType type;
    std::string_view name;
    std::uint32_t color; // ARGB
    std::vector<std::string_view> prefixes;
    std::vector<int> lengths;
};

// The six schemes in the order that settles overlapping prefixes.
const std::vector<CardBrand>& cardBrandTable();
// The scheme's colour; grey for an unknown one.
std::uint32_t cardBrandColor(CardType type);
// "CardType." followed by the value's name.
std::string cardTypeText(CardType type);

// Both read only the digits of the text.
CardType detectCardType(std::string_view text);
bool isLuhnValid(std::string_view text);

// The number as groups of four digits (16 at most), the caret at the end.
shell::TextValue cardNumberFormatter(const shell::TextValue& oldValue,
                                     const shell::TextValue& newValue);
// "MMYY" as "MM/YY" once a third digit is typed (4 digits at most), the caret at the end.
shell::TextValue expiryDateFormatter(const shell::TextValue& oldValue,
                                     const shell::TextValue& newValue);

// A number of at least 13 digits that passes the Luhn check.
bool isCardNumberValid(std::string_view text);
// "MM/YY" with a month of 1..12 not before the current month; `currentYear` is the full year.
bool isExpiryValid(std::string_view text, int currentYear, int currentMonth);
// 4 characters for American Express, 3 otherwise.
bool isCvcValid(std::string_view cvc, CardType type);
int cvcLength(CardType type);

} // namespace corvalin::shop
