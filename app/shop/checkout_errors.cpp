/*
 * Sorts error text from the service or from an exception by searching it for known words, and
 * picks the localized sentence to show. checkoutErrorText tries walletPromoErrorText first, then
 * isNetworkErrorText with friendlyNetworkError, then a general text; exceptionErrorText has no
 * wallet step. The searches run on a lower-cased copy, so the words searched for must be written
 * in lower case.
 */
#include "shop/checkout_errors.h"

#include <array>
#include <cctype>

namespace corvalin::shop {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& parts) {
    for (std::string_view part : parts) {
        if (contains(text, part))
            return true;
    }
    return false;
}

// The result is a view into the caller's text and is valid only as long as that text. The casts
// matter because std::isspace is undefined for a negative char, such as a UTF-8 byte where char is
// signed.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           lowerAscii(text.substr(0, prefix.size())) == lowerAscii(prefix);
}

} // namespace

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Removes at most one tag, since the loop returns at the first match: " badrequest: Promo expired
// " gives "Promo expired". "NotFound:" alone gives an empty string.
std::string stripServerErrorTag(std::string_view message) {
    static constexpr std::array<std::string_view, 7> tags = {
        "BadRequest:",      "Unauthorized:",       "Forbidden:",         "NotFound:",
        "TooManyRequests:", "ServiceUnavailable:", "InternalServerError"};
    const std::string_view text = trimmed(message);
    for (std::string_view tag : tags) {
        if (startsWithIgnoringCase(text, tag))
            return std::string(trimmed(text.substr(tag.size())));
    }
    return std::string(text);
}

std::optional<std::string> walletPromoErrorText(const texts::AppLocalizations& texts, int code,
                                                std::string_view message) {
    // These codes give none even when the message names a promo code or the wallet, so
    // checkoutErrorText goes on to its network and general texts.
    if (code == 401 || code == 403 || code == 429)
        return std::nullopt;
    const std::string m = lowerAscii(stripServerErrorTag(message));
    if (m.empty())
        return std::nullopt;
    const bool money = contains(m, "balance") || contains(m, "wallet");
    // Must come before the plain promo test below: "Promo cannot be used with wallet balance"
    // would otherwise get the invalid-code text.
    if (contains(m, "promo") && money)
        return std::string(texts.promoCodesCantCombinedBalance());
    if ((contains(m, "insufficient") && money) || contains(m, "no wallet available"))
        return std::string(texts.insufficientBalance());
    if (contains(m, "promo"))
        return std::string(texts.promoCodeIsntValidNo());
    return std::nullopt;
}

bool isNetworkErrorText(std::string_view text) {
    static constexpr std::array<std::string_view, 9> words = {
        "timeout", "unable to connect", "connection",      "network", "handshake", "ssl",
        "tls",     "empty response",    "invalid response"};
    const std::string t = lowerAscii(text);
    // Neither "server" nor "unavailable" is enough alone: "item unavailable" is not a network
    // error.
    return containsAny(t, words) || (contains(t, "server") && contains(t, "unavailable"));
}

// The first match wins, so narrow words are tested before wide ones: "secure connection failed"
// must meet the handshake test before the plain "connection" test, and "connection timeout" counts
// as a timeout. Text that matches nothing gets the advice to check the internet connection.
std::string friendlyNetworkError(const texts::AppLocalizations& texts, std::string_view text) {
    const std::string t = lowerAscii(text);
    if (contains(t, "timeout"))
        return std::string(texts.requestTimedOut());
    if (contains(t, "unable to connect") || contains(t, "connection refused"))
        return std::string(texts.unableToConnectToServer());
    if (containsAny(
            t, std::array<std::string_view, 4>{"secure connection", "handshake", "ssl", "tls"}))
        return std::string(texts.secureConnectionFailed());
    if (contains(t, "empty response"))
        return std::string(texts.serverReturnedEmptyResponse());
    if (contains(t, "invalid response") || contains(t, "format"))
        return std::string(texts.invalidResponseFromServer());
    if (contains(t, "network") || contains(t, "connection"))
        return std::string(texts.connectionFailed());
    if (contains(t, "server") && (contains(t, "unavailable") || contains(t, "may be")))
        return std::string(texts.serverMayUnavailableTryAgain());
    return std::string(texts.pleaseCheckYourInternetConnection());
}

std::string checkoutErrorText(const texts::AppLocalizations& texts, int code,
                              std::string_view message) {
    if (auto text = walletPromoErrorText(texts, code, message))
        return *text;
    // The message is tested with its tag still on: "ServiceUnavailable: server busy" holds both
    // "server" and "unavailable", so it gets the server-unavailable text.
    if (isNetworkErrorText(message))
        return friendlyNetworkError(texts, message);
    return std::string(texts.couldntCompletePaymentTryAgain());
}

std::string exceptionErrorText(const texts::AppLocalizations& texts, std::string_view error) {
    if (isNetworkErrorText(error))
        return friendlyNetworkError(texts, error);
    return std::string(texts.couldntCompletePaymentTryAgain());
}

bool isPaymentMethodRejected(std::string_view text) {
    static constexpr std::array<std::string_view, 4> words = {
        "invalid payment_method", "payment_method_data", "must be one of", "validation error"};
    const std::string t = lowerAscii(text);
    return containsAny(t, words) || (contains(t, "method") && contains(t, "min"));
}

} // namespace corvalin::shop
