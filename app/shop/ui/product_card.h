#pragma once

#include "platform/json.h"
#include "shop/ui/shop_paint.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace corvalin::shop {

// One product of the shop's grid ("shop-product-<id>"): the badge line, plan name, duration,
// the price lines and the purchase button ("product-purchase"). A card with a badge is
// highlighted. The card and its button run the same tap. The lines are painted in one pass
// rather than built as a label each, so a grid of many cards builds and lays out within a
// frame; they sit where a column of labels would put them (the button at the bottom).
class ProductCardView : public ThemedBox {
public:
    ProductCardView(const Json& card, std::function<void()> onTap, QWidget* parent);

    // The text of the line with that key ("product-badge", "product-name", "product-duration",
    // "product-usd-original-price", "product-usd-price", "product-original-price",
    // "product-price"); none when the card has no such line.
    std::optional<QString> lineText(std::string_view key) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Line {
        const char* key;
        QString text;
        QFont font;
        ColourOf colour;
        int minHeight = 0;
        bool wrap = false;
        int gapBefore = 0; // design space above the line beyond the column's spacing
        int height = 0;    // unwrapped lines: measured once
    };
    int lineHeight(const Line& line, int width) const;
    // The top of each line at this width, and the height the lines need.
    std::vector<int> lineTops(int width, int* bottom) const;

    std::vector<Line> lines_;
    ShopButton* button_ = nullptr;
    int pad_ = 0;
    int spacing_ = 0;
    int gapAboveRule_ = 0;
    int gapBelowRule_ = 0;
    int buttonHeight_ = 0;
    // The wrapped name's height at the last widths asked (a layout pass asks at the grid's
    // natural width, the cell's width and the card's own least and current widths in turn).
    mutable std::array<std::pair<int, int>, 4> wrapped_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t nextWrapped_ = 0;
    mutable int minimumWidth_ = -1;
};

// The product card for a card map, as the grid shows it.
QWidget* makeProductCard(const Json& card, std::function<void()> onTap, QWidget* parent);

// The card map the grid shows for a normalised entry: one-time billing, the platform's display
// price (else the price), the US price when the rules give one, and only "Annual" badged.
Json productCardMap(const Json& entry);

} // namespace corvalin::shop
