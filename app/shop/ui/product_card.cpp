#include "shop/ui/product_card.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/responsive_update.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QVBoxLayout>

namespace corvalin::shop {

Json productCardMap(const Json& entry) {
    Json card = entry;
    const std::string name = entry.value("name", std::string());
    card["billing"] = "onetime";
    if (const auto shown = ProductHelper::displayPriceOf(name))
        card["displayPrice"] = *shown;
    else
        card["displayPrice"] = wholeCents(entry.value("price", Json(0))).value_or(0);
    if (const auto usd = ProductHelper::displayPriceUsdOf(name))
        card["displayPriceUsd"] = *usd;
    card["badge"] = name == "Annual" ? Json("MOST_POPULAR") : Json();
    return card;
}

QWidget* makeProductCard(const Json& card, std::function<void()> onTap, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const std::optional<std::string> badge =
        card.contains("badge") && card["badge"].is_string()
            ? std::optional<std::string>(card["badge"].get<std::string>())
            : std::nullopt;
    const bool highlighted = badge.has_value() && !badge->empty();
    const double r = shell::scaleLength(16);

    ThemedBox::Look look;
    look.fill = [highlighted](const shell::ThemeColors& c) {
        return highlighted ? shell::blendOver(c.primary, 0.06, c.surface) : c.surface;
    };
    look.border = [highlighted](const shell::ThemeColors& c) {
        return highlighted ? shell::withOpacity(c.primary, 0.6) : c.outline;
    };
    look.borderWidth = highlighted ? 1.5 : 1;
    look.radii = {r, r, r, r};
    auto* box = new ThemedBox(look, parent);
    box->setObjectName(
        QString::fromStdString("shop-product-" + valueText(card.value("id", Json()))));
    box->setOnTap(onTap);

    auto* column = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(18));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(4)));

    auto* badgeLine =
        plainLabel(QString::fromStdString(ProductHelper::badgeLabel(texts, badge)), box, 12, 700);
    badgeLine->setObjectName("product-badge");
    badgeLine->setMinimumHeight(px(shell::scaleLength(26)));
    box->tint(badgeLine, [](const shell::ThemeColors& c) { return c.primary; });
    column->addWidget(badgeLine);

    auto* name = plainLabel(QString::fromStdString(ProductHelper::getProductName(
                                texts, valueText(card.value("name", Json(""))))),
                            box, 18, 700);
    name->setObjectName("product-name");
    name->setWordWrap(true);
    name->setMinimumHeight(px(shell::scaleLength(44)));
    name->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    box->tint(name, [](const shell::ThemeColors& c) { return c.onSurface; });
    column->addWidget(name);

    auto* duration = plainLabel(QString::fromStdString(ProductHelper::periodDurationText(
                                    texts, numberOr(card, "period", 30))),
                                box, 13);
    duration->setObjectName("product-duration");
    box->tint(duration, [](const shell::ThemeColors& c) { return c.mutedText; });
    column->addWidget(duration);
    column->addSpacing(px(shell::scaleLength(18)));

    const auto priceLine = [&](const std::string& text, bool struck, const char* key) {
        auto* line =
            plainLabel(QString::fromStdString(text), box, struck ? 13 : 18, struck ? 400 : 600);
        line->setObjectName(key);
        QFont font = line->font();
        font.setStrikeOut(struck);
        line->setFont(font);
        box->tint(line, [struck](const shell::ThemeColors& c) {
            return struck ? c.mutedText : c.onSurface;
        });
        column->addWidget(line);
    };
    if (const auto usdStrike = ProductHelper::usdOriginalPriceText(card))
        priceLine(*usdStrike, true, "product-usd-original-price");
    if (card.contains("displayPriceUsd") && card["displayPriceUsd"].is_number())
        priceLine(ProductHelper::formatUsdPrice(card["displayPriceUsd"].get<double>()), false,
                  "product-usd-price");
    if (ProductHelper::hasDiscount(card))
        priceLine(ProductHelper::originalPriceText(card), true, "product-original-price");
    priceLine(ProductHelper::displayPriceText(card), false, "product-price");

    column->addSpacing(px(shell::scaleLength(18)));
    column->addStretch(1);
    auto* rule = new ThemedBox({[](const shell::ThemeColors& c) { return c.divider; }}, box);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    column->addSpacing(px(shell::scaleLength(14)));
    auto* button = new ShopButton(
        qs(texts.purchase()), {},
        highlighted ? ShopButton::Style::filled : ShopButton::Style::outlined,
        [](const shell::ThemeColors& c) { return c.primary; }, onTap, box);
    button->setObjectName("product-purchase");
    button->setFontSize(13);
    column->addWidget(button);
    return box;
}

} // namespace corvalin::shop
