#pragma once

// How the checkout turns a refused answer or a failure into the one text the user sees: the
// wallet and promo words of the service first, then the network words, then a general text.

#include "texts/app_localizations.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvalin::shop {

// The message without a leading error tag of the service ("BadRequest:", "Unauthorized:",
// "Forbidden:", "NotFound:", "TooManyRequests:", "ServiceUnavailable:", "InternalServerError"),
// trimmed.
std::string stripServerErrorTag(std::string_view message);

// Texts about promo codes and the wallet; none for the codes 401, 403 and 429 and for messages
// that speak of neither.
std::optional<std::string> walletPromoErrorText(const texts::AppLocalizations& texts, int code,
                                                std::string_view message);

bool isNetworkErrorText(std::string_view text);
std::string friendlyNetworkError(const texts::AppLocalizations& texts, std::string_view text);

// A refused answer (code other than 0).
std::string checkoutErrorText(const texts::AppLocalizations& texts, int code,
                              std::string_view message);
// A failure that came as an exception, by its text.
std::string exceptionErrorText(const texts::AppLocalizations& texts, std::string_view error);

// The service refused the payment method itself (the method is not offered yet).
bool isPaymentMethodRejected(std::string_view text);

// Lower case of the ASCII letters; other bytes unchanged.
std::string lowerAscii(std::string_view text);

} // namespace corvalin::shop
