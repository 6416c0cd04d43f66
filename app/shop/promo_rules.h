#pragma once

// The promo field's rules: what may be typed, which codes are worth asking the service about,
// and the text under the field after a refusal.

#include "texts/app_localizations.h"

#include <string>
#include <string_view>

namespace corvalin::shop {

// The field's input chain: only A-Z, a-z and 0-9, letters in upper case, 8 characters at most.
std::string filterPromoInput(std::string_view text);

// The code (trimmed and in upper case) is the fixed promotional code or exactly 8 of A-Z, 0-9.
bool matchesCouponPattern(std::string_view code, std::string_view fixedCode);

// Trimmed and in upper case (ASCII letters).
std::string normalisedPromoCode(std::string_view text);

// The text under the field after the service refused a code.
std::string promoErrorText(const texts::AppLocalizations& texts, int code,
                           std::string_view message);

} // namespace corvalin::shop
