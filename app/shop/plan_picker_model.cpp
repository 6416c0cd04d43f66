#include "shop/plan_picker_model.h"

#include "shop/checkout_options.h"
#include "shop/product_helper.h"

#include <algorithm>
#include <cmath>

namespace corvalin::shop {

void PlanPickerModel::decrease() {
    if (canDecrease())
        --quantity_;
}

void PlanPickerModel::increase() {
    if (canIncrease())
        ++quantity_;
}

void PlanPickerModel::pick(int quantity) {
    quantity_ = std::clamp(quantity, kMin, kMax);
}

std::string PlanPickerModel::priceText() const {
    return ProductHelper::displayPriceText(product_);
}

std::string PlanPickerModel::durationText(const texts::AppLocalizations& texts) const {
    return ProductHelper::periodDurationText(texts, numberOr(product_, "period", 30));
}

bool PlanPickerModel::showsSaving() const {
    return ProductHelper::hasDiscount(product_);
}

std::string PlanPickerModel::savingText() const {
    return std::to_string(ProductHelper::discountPercent(product_)) + "%";
}

std::string PlanPickerModel::totalAmountText() const {
    return ProductHelper::formatPrice(unitPriceOf(product_) * quantity_);
}

std::string PlanPickerModel::totalDurationText(const texts::AppLocalizations& texts) const {
    const double whole = std::trunc(numberOr(product_, "period", 30));
    return ProductHelper::periodDurationText(texts, whole * quantity_);
}

} // namespace corvalin::shop
