#pragma once

#include "platform/json.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvalin::shop {

class ShopSupply;

// Opens the share sheet with the share bonus offer. The sheet claims the bonus after a share
// that counts and sets `shareBonusPending`. Tests put their own opener in its place.
using ShareSheetOpener =
    std::function<void(QWidget* context, QPointer<ShopSupply> supply, Json offer)>;
ShareSheetOpener& shareSheetOpener();

// The share bonus's details sheet: price FREE, the duration and the package features; its
// "Share" action closes it and opens the share sheet.
void showShareBonusDetails(QWidget* context, QPointer<ShopSupply> supply, Json offer);

} // namespace corvalin::shop
