#pragma once

#include "platform/json.h"

#include <QWidget>

#include <functional>

namespace corvalin::shop {

// One product of the shop's grid ("shop-product-<id>"): the badge line, plan name, duration,
// the price lines and the purchase button. A card with a badge is highlighted. The card and
// its button run the same tap.
QWidget* makeProductCard(const Json& card, std::function<void()> onTap, QWidget* parent);

// The card map the grid shows for a normalised entry: one-time billing, the platform's display
// price (else the price), the US price when the rules give one, and only "Annual" badged.
Json productCardMap(const Json& entry);

} // namespace corvalin::shop
