#pragma once

// The plan picker's one piece of state, the quantity of periods (1 to 12), and the texts it
// derives: the price, duration, saving, and the totals of the summary bar.

#include "platform/json.h"

#include <array>
#include <cstdint>
#include <string>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shop {

class PlanPickerModel {
public:
    static constexpr int kMin = 1, kMax = 12;
    static constexpr std::array<int, 4> kQuickPicks{1, 3, 6, 12};

    explicit PlanPickerModel(Json product) : product_(std::move(product)) {}

    int quantity() const { return quantity_; }
    bool canDecrease() const { return quantity_ >= 2; }
    bool canIncrease() const { return quantity_ <= 11; }
    void decrease();
    void increase();
    void pick(int quantity);

    const Json& product() const { return product_; }
    std::string priceText() const;
    std::string durationText(const texts::AppLocalizations& texts) const;
    // Shown only when the product has a discount: "20%".
    bool showsSaving() const;
    std::string savingText() const;
    std::string totalAmountText() const;
    std::string totalDurationText(const texts::AppLocalizations& texts) const;

private:
    Json product_;
    int quantity_ = 1;
};

} // namespace corvalin::shop
