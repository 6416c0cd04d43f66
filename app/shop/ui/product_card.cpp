#include "shop/ui/product_card.h"

#include "api/money.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/responsive_update.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QPainter>
#include <QStyle>

namespace corvalin::shop {

Json productCardMap(const Json& entry) {
    Json card = entry;
    const std::string name = entry.value("name", std::string());
    card["billing"] = "onetime";
    if (const auto shown = ProductHelper::displayPriceOf(name))
        card["displayPrice"] = *shown;
    else
        card["displayPrice"] = api::moneyCents(entry.value("price", Json(0))).value_or(0);
    if (const auto usd = ProductHelper::displayPriceUsdOf(name))
        card["displayPriceUsd"] = *usd;
    card["badge"] = name == "Annual" ? Json("MOST_POPULAR") : Json();
    return card;
}

namespace {

// The flags a plain-text label draws this text with: it aligns and orders the text by the
// direction of the text itself, not the page's.
int labelAlignment(const QString& text, Qt::Alignment alignment, bool wrap) {
    const bool rightToLeft = text.isRightToLeft();
    return int(QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight,
                                       alignment)) |
           (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight) |
           (wrap ? Qt::TextWordWrap : 0);
}

constexpr Qt::Alignment kLineAlignment = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kNameAlignment = Qt::AlignLeading | Qt::AlignTop;

} // namespace

ProductCardView::ProductCardView(const Json& card, std::function<void()> onTap, QWidget* parent)
    : ThemedBox({}, parent) {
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
    setLook(std::move(look));
    setObjectName(QString::fromStdString("shop-product-" + valueText(card.value("id", Json()))));
    setOnTap(onTap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    pad_ = px(shell::scaleLength(18));
    spacing_ = px(shell::scaleLength(4));
    gapAboveRule_ = px(shell::scaleLength(18));
    gapBelowRule_ = px(shell::scaleLength(14));

    const auto add = [this](const char* key, const QString& text, double size, int weight,
                            ColourOf colour) -> Line& {
        Line line;
        line.key = key;
        line.text = text;
        line.font = shell::sizedFont(this, shell::scaleFontSize(size), weight);
        line.colour = std::move(colour);
        return lines_.emplace_back(std::move(line));
    };
    add("product-badge", QString::fromStdString(ProductHelper::badgeLabel(texts, badge)), 12, 700,
        [](const shell::ThemeColors& c) { return c.primary; })
        .minHeight = px(shell::scaleLength(26));
    Line& name = add("product-name",
                     QString::fromStdString(ProductHelper::getProductName(
                         texts, valueText(card.value("name", Json(""))))),
                     18, 700, [](const shell::ThemeColors& c) { return c.onSurface; });
    name.minHeight = px(shell::scaleLength(44));
    name.wrap = true;
    add("product-duration",
        QString::fromStdString(
            ProductHelper::periodDurationText(texts, numberOr(card, "period", 30))),
        13, 400, [](const shell::ThemeColors& c) { return c.mutedText; });

    const int priceGap = px(shell::scaleLength(18));
    const auto priceLine = [&](const std::string& text, bool struck, const char* key) {
        Line& line = add(
            key, QString::fromStdString(text), struck ? 13 : 18, struck ? 400 : 600,
            [struck](const shell::ThemeColors& c) { return struck ? c.mutedText : c.onSurface; });
        line.font.setStrikeOut(struck);
        if (std::string_view(lines_[lines_.size() - 2].key) == "product-duration")
            line.gapBefore = priceGap;
    };
    if (const auto usdStrike = ProductHelper::usdOriginalPriceText(card))
        priceLine(*usdStrike, true, "product-usd-original-price");
    if (card.contains("displayPriceUsd") && card["displayPriceUsd"].is_number())
        priceLine(ProductHelper::formatUsdPrice(card["displayPriceUsd"].get<double>()), false,
                  "product-usd-price");
    if (ProductHelper::hasDiscount(card))
        priceLine(ProductHelper::originalPriceText(card), true, "product-original-price");
    priceLine(ProductHelper::displayPriceText(card), false, "product-price");

    // The lines that never wrap have one height at every width.
    for (Line& line : lines_) {
        if (line.wrap)
            continue;
        // Measured from the top: a centred line in a tall box lands between pixels.
        const QRect bounds = QFontMetrics(line.font).boundingRect(
            QRect(0, 0, 2000, 2000), labelAlignment(line.text, Qt::AlignLeft | Qt::AlignTop, false),
            line.text);
        line.height = std::max(line.minHeight, bounds.height());
    }

    button_ = new ShopButton(
        qs(texts.purchase()), {},
        highlighted ? ShopButton::Style::filled : ShopButton::Style::outlined,
        [](const shell::ThemeColors& c) { return c.primary; }, onTap, this);
    button_->setObjectName("product-purchase");
    button_->setFontSize(13);
    buttonHeight_ = button_->sizeHint().height();
    setAccessibleName(lines_[1].text + QStringLiteral(", ") + lines_.back().text);
}

std::optional<QString> ProductCardView::lineText(std::string_view key) const {
    for (const Line& line : lines_) {
        if (key == line.key)
            return line.text;
    }
    return std::nullopt;
}

int ProductCardView::lineHeight(const Line& line, int width) const {
    if (!line.wrap)
        return line.height;
    for (const auto& [known, height] : wrapped_) {
        if (known == width)
            return height;
    }
    const QRect bounds = QFontMetrics(line.font).boundingRect(
        QRect(0, 0, width, 2000), labelAlignment(line.text, kNameAlignment, true), line.text);
    const int height = std::max(line.minHeight, bounds.height());
    wrapped_[nextWrapped_] = {width, height};
    nextWrapped_ = (nextWrapped_ + 1) % wrapped_.size();
    return height;
}

std::vector<int> ProductCardView::lineTops(int width, int* bottom) const {
    const int inner = std::max(0, width - 2 * pad_);
    std::vector<int> tops;
    int y = pad_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            y += spacing_;
        y += lines_[i].gapBefore;
        tops.push_back(y);
        y += lineHeight(lines_[i], inner);
    }
    *bottom = y;
    return tops;
}

int ProductCardView::heightForWidth(int width) const {
    int bottom = 0;
    lineTops(width, &bottom);
    // Below the lines: a gap, the rule, a gap, the button and the padding.
    return bottom + spacing_ + gapAboveRule_ + 1 + spacing_ + gapBelowRule_ + buttonHeight_ + pad_;
}

QSize ProductCardView::minimumSizeHint() const {
    if (minimumWidth_ < 0) {
        int widest = button_->minimumSizeHint().width();
        for (const Line& line : lines_) {
            if (!line.wrap)
                widest = std::max(widest, QFontMetrics(line.font).horizontalAdvance(line.text));
        }
        minimumWidth_ = widest + 2 * pad_;
    }
    return {minimumWidth_, heightForWidth(minimumWidth_)};
}

QSize ProductCardView::sizeHint() const {
    const QSize least = minimumSizeHint();
    const int width = std::max(least.width(), this->width());
    return {width, heightForWidth(width)};
}

void ProductCardView::resizeEvent(QResizeEvent* event) {
    ThemedBox::resizeEvent(event);
    // The button sits at the bottom; the space a taller row gives goes above the rule.
    button_->setGeometry(pad_, height() - pad_ - buttonHeight_, std::max(0, width() - 2 * pad_),
                         buttonHeight_);
}

void ProductCardView::paintEvent(QPaintEvent* event) {
    ThemedBox::paintEvent(event);
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    const int inner = std::max(0, width() - 2 * pad_);
    int bottom = 0;
    const std::vector<int> tops = lineTops(width(), &bottom);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.text.isEmpty())
            continue;
        // Each line keeps to its own box, as a label would (a glyph's overhang is cut).
        const QRect box(pad_, tops[i], inner, lineHeight(line, inner));
        p.setClipRect(box);
        p.setFont(line.font);
        p.setPen(line.colour(colors));
        // Each line reads in its own direction but starts at the page's side: a Latin product
        // name in a right-to-left page sits by the Arabic lines, not across the card.
        const Qt::Alignment side = shell::layoutSideAlignment(
            line.wrap ? kNameAlignment : kLineAlignment, layoutDirection());
        p.drawText(box, labelAlignment(line.text, side, line.wrap), line.text);
    }
    p.setClipping(false);
    const int ruleY = button_->y() - gapBelowRule_ - spacing_ - 1;
    p.fillRect(QRect(pad_, ruleY, inner, 1), colors.divider);
}

QWidget* makeProductCard(const Json& card, std::function<void()> onTap, QWidget* parent) {
    return new ProductCardView(card, std::move(onTap), parent);
}

} // namespace corvalin::shop
