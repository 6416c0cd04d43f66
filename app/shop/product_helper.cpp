#include "shop/product_helper.h"

#include "api/money.h"
#include "platform/logging.h"
#include "shell/app_locales.h"
#include "texts/app_localizations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <regex>

namespace corvalin::shop {
namespace {

struct PriceTables {
    Json displayPrices = Json::object();
    Json subscriptionPriceIds = Json::object();
};

PriceTables& tables() {
    static PriceTables held;
    return held;
}

std::string moneyText(const std::string& prefix, double cents) {
    // Integer arithmetic on whole cents: no printf, so no locale decides the separator.
    const std::int64_t whole = std::isfinite(cents) ? roundHalfAway(cents) : 0;
    const std::uint64_t magnitude =
        whole < 0 ? std::uint64_t(0) - std::uint64_t(whole) : std::uint64_t(whole);
    std::string text = prefix;
    if (whole < 0)
        text += '-';
    text += std::to_string(magnitude / 100);
    text += '.';
    const auto fraction = magnitude % 100;
    text += char('0' + fraction / 10);
    text += char('0' + fraction % 10);
    return text;
}

std::optional<std::int64_t> priceTableValue(const std::optional<std::string>& plan,
                                            const char* key) {
    if (!plan)
        return std::nullopt;
    const Json& prices = tables().displayPrices;
    const auto element = prices.find(*plan);
    if (element == prices.end() || !element->is_object())
        return std::nullopt;
    const auto value = element->find(key);
    if (value == element->end())
        return std::nullopt;
    return api::moneyCents(*value);
}

std::uint32_t stop(int number) {
    static constexpr std::array<std::uint32_t, 4> stops{
        ProductHelper::kBlue, ProductHelper::kGreen, ProductHelper::kOrange, ProductHelper::kRed};
    return stops[std::size_t(std::clamp(number, 0, 3))];
}

std::uint32_t channel(std::uint32_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

} // namespace

const Json& orNull(const Json& map, const char* key) {
    static const Json null;
    if (!map.is_object())
        return null;
    const auto found = map.find(key);
    return found == map.end() ? null : *found;
}

std::string amountText(double cents) {
    return moneyText({}, cents);
}

std::int64_t roundHalfAway(double value) {
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.0e18;
    return std::int64_t(std::round(std::clamp(value, -limit, limit)));
}

double numberOr(const Json& map, std::string_view key, double fallback) {
    if (!map.is_object())
        return fallback;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number())
        return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) ? value : fallback;
}

std::string valueText(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

std::string oneDecimalText(double value) {
    const std::int64_t tenths = roundHalfAway(value * 10);
    const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += '.';
        text += char('0' + magnitude % 10);
    }
    return text;
}

Json ProductHelper::normalizeProducts(const Json& products) {
    Json sorted = Json::array();
    if (products.is_array()) {
        for (const Json& product : products)
            sorted.push_back(product);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
        const double priceA = numberOr(a, "price", 0), priceB = numberOr(b, "price", 0);
        if (priceA != priceB)
            return priceA < priceB;
        return numberOr(a, "period", 0) < numberOr(b, "period", 0);
    });
    Json entries = Json::array();
    if (sorted.empty())
        return entries;

    std::size_t highest = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (numberOr(sorted[i], "price", 0) > numberOr(sorted[highest], "price", 0))
            highest = i;
    }
    const int count = int(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Json& product = sorted[i];
        Json entry = buildProductEntry(valueText(orNull(product, "id")), int(i), i == 0,
                                       i == highest, numberOr(product, "period", 0),
                                       numberOr(product, "price", 0), product, count);
        for (const char* key : {"limit", "count", "purchase_count"})
            entry[key] = orNull(product, key);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json ProductHelper::buildProductEntry(const std::string& id, int index, bool lowest, bool highest,
                                      double period, double price, const Json& product, int count) {
    const std::int64_t months = std::clamp<std::int64_t>(roundHalfAway(period / 30), 1, 1000);
    const double sent = numberOr(product, "original_price", 0);
    const double original = sent > 0 ? sent : 1000.0 * double(months);
    const std::int64_t discount =
        original > price ? roundHalfAway((original - price) / original * 100) : 0;

    Json badge;
    if (highest)
        badge = "Most Popular";
    else if (discount >= 30)
        badge = "Best Value";
    else if (discount >= 20)
        badge = "Great Deal";

    Json entry = Json::object();
    entry["id"] = id;
    entry["name"] = valueText(orNull(product, "name"));
    entry["period"] = orNull(product, "period").is_number() ? orNull(product, "period") : Json(0);
    entry["price"] = orNull(product, "price").is_number() ? orNull(product, "price") : Json(0);
    entry["originalPrice"] = original;
    entry["badge"] = badge;
    entry["color"] = planAccentColor(index, count, lowest, highest);
    return entry;
}

std::uint32_t ProductHelper::planAccentColor(int index, int count, bool lowest, bool highest) {
    if (lowest)
        return kBlue;
    if (highest)
        return kRed;
    if (count == 1)
        return kBlue;
    const int divisor = std::clamp(count - 1, 1, std::max(count, 1));
    const double x = double(index) / divisor * 3;
    const double low = std::floor(x), high = std::ceil(x);
    if (low == high)
        return stop(int(low));
    const std::uint32_t a = stop(int(low)), b = stop(int(high));
    const double t = x - low;
    std::uint32_t mixed = 0xFF000000;
    for (int shift : {16, 8, 0}) {
        const double from = channel(a, shift), to = channel(b, shift);
        mixed |= std::uint32_t(roundHalfAway(from + (to - from) * t)) << shift;
    }
    return mixed;
}

std::string ProductHelper::formatPrice(double cents) {
    return moneyText(shell::currencyDisplay().mainPrefix, cents);
}

std::string ProductHelper::formatUsdPrice(double cents) {
    return moneyText(shell::currencyDisplay().usdPrefix, cents);
}

std::string ProductHelper::displayPriceText(const Json& product) {
    return formatPrice(numberOr(product, "displayPrice", numberOr(product, "price", 0)));
}

std::string ProductHelper::originalPriceText(const Json& product) {
    return formatPrice(numberOr(product, "originalPrice", numberOr(product, "price", 0)));
}

bool ProductHelper::hasDiscount(const Json& product) {
    const double price = numberOr(product, "price", 0);
    return price < numberOr(product, "originalPrice", price);
}

int ProductHelper::discountPercent(const Json& product) {
    const double price = numberOr(product, "price", 0);
    const double original = numberOr(product, "originalPrice", price);
    if (!(price < original) || original <= 0)
        return 0;
    return int(roundHalfAway((original - price) / original * 100));
}

std::optional<std::int64_t> ProductHelper::usdOriginalPrice(const Json& product) {
    if (!hasDiscount(product))
        return std::nullopt;
    const auto usd = api::moneyCents(orNull(product, "displayPriceUsd"));
    const double price = numberOr(product, "price", 0);
    if (!usd || *usd <= 0 || price <= 0)
        return std::nullopt;
    const double original = numberOr(product, "originalPrice", price);
    const double rounded = std::ceil(double(*usd) * original / price / 100) * 100;
    const std::int64_t candidate = roundHalfAway(rounded) - 1;
    return candidate > *usd ? candidate : *usd;
}

std::optional<std::string> ProductHelper::usdOriginalPriceText(const Json& product) {
    const auto cents = usdOriginalPrice(product);
    if (!cents)
        return std::nullopt;
    return formatUsdPrice(double(*cents));
}

std::string ProductHelper::badgeLabel(const texts::AppLocalizations& texts,
                                      const std::optional<std::string>& badge) {
    if (!badge || badge->empty())
        return {};
    if (*badge == "Best Value")
        return std::string(texts.bestValue());
    if (*badge == "Most Popular" || *badge == "MOST_POPULAR")
        return std::string(texts.mostPopular());
    if (*badge == "Great Deal")
        return std::string(texts.greatDeal());
    return *badge;
}

std::string ProductHelper::periodDurationText(const texts::AppLocalizations& texts, double days) {
    constexpr std::int64_t kMinute = 60'000'000, kHour = 60 * kMinute, kDay = 24 * kHour;
    // Whole microseconds, as a duration type would hold them; absurd periods are clamped.
    const double micros = std::clamp(days * double(kDay), -9.0e18, 9.0e18);
    const std::int64_t total = std::isfinite(micros) ? std::int64_t(micros) : 0;
    if (const std::int64_t whole = total / kDay; whole >= 1)
        return std::to_string(whole) + " " + texts.daysUnit(whole);
    if (const std::int64_t hours = total / kHour; hours >= 1)
        return std::to_string(hours) + " " + texts.hoursUnit(hours);
    const std::int64_t minutes = total / kMinute;
    return std::to_string(minutes) + " " + texts.minutesUnit(minutes);
}

std::string ProductHelper::normalizePlanName(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '_' || c == '-')
            continue;
        key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string ProductHelper::getProductName(const texts::AppLocalizations& texts,
                                          const std::string& name) {
    const std::string key = normalizePlanName(name);
    const auto is = [&key](std::initializer_list<std::string_view> keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    if (is({"daily", "day"}))
        return std::string(texts.dailyPackage());
    if (is({"weekly", "week"}))
        return std::string(texts.weeklyPackage());
    if (is({"monthly", "month"}))
        return std::string(texts.monthlyPackage());
    if (is({"quarterly", "quarter"}))
        return std::string(texts.quarterlyPackage());
    if (is({"semiannual", "semiannually", "halfyear", "halfyearly"}))
        return std::string(texts.semiAnnualPackage());
    if (is({"annual", "annually", "yearly", "year", "1year", "oneyear"}))
        return std::string(texts.annualPackage());
    if (is({"2year", "2years", "twoyear", "twoyears", "biennial"}))
        return std::string(texts.n2YearPackage());

    static const std::regex daysPattern("^([0-9]+) Days$");
    std::smatch match;
    if (std::regex_match(name, match, daysPattern) && match[1].length() <= 9)
        return texts.daysPackage(std::stoll(match[1].str()));

    platform::log::warn(platform::log::shop(),
                        "ProductHelper.getProductName: no case for product \"", name,
                        "\" (normalised \"", key,
                        "\") — falling back to untranslated English. Add a case above and an "
                        "l10n key for this plan.");
    return name + " Package";
}

std::optional<std::int64_t> ProductHelper::displayPriceOf(const std::optional<std::string>& plan) {
    return priceTableValue(plan, "windows_onetime");
}

std::optional<std::int64_t>
ProductHelper::displayPriceUsdOf(const std::optional<std::string>& plan) {
    return priceTableValue(plan, "windows_onetime_usd");
}

bool ProductHelper::isSubscriptionPlan(const std::optional<std::string>& plan) {
    return plan && tables().subscriptionPriceIds.contains(*plan);
}

void ProductHelper::setDisplayPrices(const std::optional<Json>& prices) {
    tables().displayPrices = prices && prices->is_object() ? *prices : Json::object();
}

void ProductHelper::setSubscriptionPriceIds(const std::optional<Json>& ids) {
    tables().subscriptionPriceIds = ids && ids->is_object() ? *ids : Json::object();
}

const Json& ProductHelper::displayPrices() {
    return tables().displayPrices;
}
const Json& ProductHelper::subscriptionPriceIds() {
    return tables().subscriptionPriceIds;
}

const std::string& ProductHelper::mainCurrencyCode() {
    return shell::currencyDisplay().mainCode;
}

} // namespace corvalin::shop
