#include "shop/payment_methods.h"

#include <array>

namespace corvalin::shop {

namespace {
MethodIcon material(std::string name) {
    return {MethodIcon::Kind::material, std::move(name), 0};
}
MethodIcon glyph(char32_t code) {
    return {MethodIcon::Kind::glyph, {}, code};
}
MethodIcon letter(std::string text) {
    return {MethodIcon::Kind::letter, std::move(text), 0};
}
} // namespace

std::string paymentMethodText(PaymentMethod method) {
    static constexpr std::array<std::string_view, 10> names = {
        "balance",  "card",        "alipay", "wechat", "klarna",
        "afterpay", "auBecsDebit", "link",   "zip",    "apple"};
    return "PaymentMethod." + std::string(names[static_cast<std::size_t>(method)]);
}

const std::vector<PaymentMethodInfo>& paymentMethodTable() {
    static const std::vector<PaymentMethodInfo> table = {
        {PaymentMethod::balance, "balance", material("account_balance_wallet"), 0xFF2196F3, true},
        {PaymentMethod::card, "card", material("credit_card"), 0xFF1A1F71, true},
        // The Alipay mark is the character on its logo.
        {PaymentMethod::alipay, "alipay", letter("\xe6\x94\xaf"), 0xFF1677FF, true},
        {PaymentMethod::wechat, "wechat_pay", glyph(cardGlyph::kWechat), 0xFF07C160, true},
        {PaymentMethod::klarna, "klarna", letter("K"), 0xFFFFB3C7, true},
        {PaymentMethod::afterpay, "afterpay_clearpay", letter("A"), 0xFFB2FCE4, true},
        {PaymentMethod::auBecsDebit, "au_becs_debit", material("account_balance"), 0xFF002B5C,
         true},
        {PaymentMethod::link, "link", material("link"), 0xFF00D66F, true},
        {PaymentMethod::zip, "zip", letter("Z"), 0xFF5A31F4, true},
        {PaymentMethod::apple, "apple", glyph(cardGlyph::kApple), 0xFF000000, true},
    };
    return table;
}

const PaymentMethodInfo& paymentMethodInfo(PaymentMethod method) {
    return paymentMethodTable()[static_cast<std::size_t>(method)];
}

std::vector<MethodTile> methodTilesFor(const std::vector<std::string>& ids,
                                       const texts::AppLocalizations& texts) {
    std::vector<MethodTile> tiles;
    const auto fromTable = [&](PaymentMethod method, std::string label, std::string_view second) {
        const PaymentMethodInfo& info = paymentMethodInfo(method);
        tiles.push_back({std::string(info.id), std::move(label), std::string(second), false,
                         info.icon, info.color});
    };
    for (const std::string& id : ids) {
        if (id == "card") {
            tiles.push_back({id,
                             std::string(texts.creditCard()),
                             {},
                             true,
                             material("credit_card"),
                             0xFF2196F3});
        } else if (id == "alipay") {
            tiles.push_back({id,
                             std::string(texts.alipay()),
                             {},
                             false,
                             paymentMethodInfo(PaymentMethod::alipay).icon,
                             0xFF1677FF});
        } else if (id == "wechat_pay") {
            tiles.push_back({id,
                             std::string(texts.wechatPay()),
                             {},
                             false,
                             paymentMethodInfo(PaymentMethod::wechat).icon,
                             0xFF07C160});
        } else if (id == "klarna") {
            fromTable(PaymentMethod::klarna, "Klarna", texts.payLater4InterestFree());
        } else if (id == "afterpay_clearpay") {
            fromTable(PaymentMethod::afterpay, "Afterpay", texts.pay4InterestFreePayments());
        } else if (id == "au_becs_debit") {
            fromTable(PaymentMethod::auBecsDebit, "AU Bank Debit",
                      texts.directDebitAustralianBankAccount());
        } else if (id == "link") {
            fromTable(PaymentMethod::link, "Link", texts.fastCheckoutByStripe());
        } else if (id == "zip") {
            fromTable(PaymentMethod::zip, "Zip", texts.buyNowPayLater());
        }
        // "balance", "apple" and unknown ids: no tile.
    }
    return tiles;
}

} // namespace corvalin::shop
