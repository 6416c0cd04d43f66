/*
 * Cleans promo codes as they are typed, tests them before the service is asked, and picks the text
 * for a refusal. matchesCouponPattern runs both its code and the fixed code through
 * normalisedPromoCode, so letter case and outer spaces don't affect the comparison. The functions
 * keep no state between calls.
 */
#include "shop/promo_rules.h"

#include "shop/checkout_errors.h"

#include <cctype>

namespace corvalin::shop {

namespace {
bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
} // namespace

std::string filterPromoInput(std::string_view text) {
    std::string kept;
    for (char c : text) {
        // Counts kept characters, not typed ones: "ab-12 cd34ef" gives "AB12CD34", with the
        // separators skipped and the tail cut.
        if (kept.size() == 8)
            break;
        if (isAsciiAlnum(c))
            kept.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return kept;
}

std::string normalisedPromoCode(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string code(text);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return code;
}

bool matchesCouponPattern(std::string_view code, std::string_view fixedCode) {
    const std::string normal = normalisedPromoCode(code);
    // Comes before the length check, so the fixed code may have another length. An empty fixed
    // code is skipped, or a blank input would equal it.
    if (!fixedCode.empty() && normal == normalisedPromoCode(fixedCode))
        return true;
    if (normal.size() != 8)
        return false;
    for (char c : normal) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string promoErrorText(const texts::AppLocalizations& texts, int code,
                           std::string_view message) {
    // The wallet's own text wins, then the network wording; a 404 gets the invalid-code text only
    // when neither applied.
    if (auto text = walletPromoErrorText(texts, code, message))
        return *text;
    if (isNetworkErrorText(message))
        return friendlyNetworkError(texts, message);
    if (code == 400 || code == 404)
        return std::string(texts.promoCodeIsntValidNo());
    return std::string(texts.couldntCompletePaymentTryAgain());
}

} // namespace corvalin::shop
