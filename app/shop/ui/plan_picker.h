#pragma once

// The plan picker: the plan's details and features, the quantity (1 to 12, with quick picks
// 1, 3, 6 and 12), the totals, and the buy button that hands the quantity on.

#include "platform/json.h"
#include "shop/plan_picker_model.h"

#include <QColor>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace corvalin::shop {

class ShopButton;

// The picker's content ("plan-picker"): everything above the buy button.
class PlanPickerView : public QWidget {
public:
    PlanPickerView(Json product, QWidget* parent = nullptr);
    const PlanPickerModel& model() const { return model_; }
    // The accent: the product's "color" when present, else the theme's primary colour.
    QColor accent() const;

private:
    void refresh();

    PlanPickerModel model_;
    QLabel* quantityField_ = nullptr;
    QLabel* totalAmount_ = nullptr;
    QLabel* totalDuration_ = nullptr;
    QAbstractButton* minus_ = nullptr;
    QAbstractButton* plus_ = nullptr;
    std::vector<std::pair<int, ShopButton*>> quickPicks_;
};

// Shows the picker as a sheet over `context`'s window; `onPurchase` runs with the quantity
// after the sheet closed through its buy button.
QCoro::Task<> openPlanPickerSheet(QWidget* context, Json product,
                                  std::function<void(int quantity)> onPurchase);

} // namespace corvalin::shop
