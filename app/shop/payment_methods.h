#pragma once

// The payment methods the client knows and the tiles the checkout offers for an order's
// method ids.

#include "texts/app_localizations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::shop {

enum class PaymentMethod {
    balance,
    card,
    alipay,
    wechat,
    klarna,
    afterpay,
    auBecsDebit,
    link,
    zip,
    apple
};
// "PaymentMethod." followed by the value's name.
std::string paymentMethodText(PaymentMethod method);

// How a method's icon is drawn: a Material icon by name, a glyph of the icon font by code
// point, or a bold letter.
struct MethodIcon {
    enum class Kind { material, glyph, letter };
    Kind kind = Kind::material;
    std::string text;   // Material name or the letter (UTF-8)
    char32_t glyph = 0; // for Kind::glyph
};

struct PaymentMethodInfo {
    PaymentMethod method;
    std::string_view id;
    MethodIcon icon;
    std::uint32_t color; // ARGB
    bool enabled;
};

// Ten rows in the enum's order.
const std::vector<PaymentMethodInfo>& paymentMethodTable();
const PaymentMethodInfo& paymentMethodInfo(PaymentMethod method);

// One tile of the method list.
struct MethodTile {
    std::string id;
    std::string label;
    std::string secondLine;       // empty: none
    bool showsCardBrands = false; // the Visa, Mastercard and American Express marks
    MethodIcon icon;
    std::uint32_t color = 0;
};

// The tiles for the service's method ids, in its order: wallet balance, Apple Pay and ids the
// client does not know get none.
std::vector<MethodTile> methodTilesFor(const std::vector<std::string>& ids,
                                       const texts::AppLocalizations& texts);

// The icon-font glyphs of the card schemes.
namespace cardGlyph {
inline constexpr char32_t kVisa = 0xF1F0;
inline constexpr char32_t kMastercard = 0xF1F1;
inline constexpr char32_t kDiscover = 0xF1F2;
inline constexpr char32_t kAmex = 0xF1F3;
inline constexpr char32_t kJcb = 0xF24B;
inline constexpr char32_t kWechat = 0xF1D7;
inline constexpr char32_t kApple = 0xF179;
} // namespace cardGlyph

} // namespace corvalin::shop
