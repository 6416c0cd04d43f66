#pragma once

// The promo section under the payment methods: the field with its "Apply" button, or the
// applied code with "Remove". Element keys: "checkout-promo", "checkout-promo-field",
// "checkout-promo-apply", "checkout-promo-error", "checkout-promo-applied",
// "checkout-promo-remove", "checkout-promo-credit".

#include <QWidget>

class QLabel;
class QLineEdit;

namespace corvalin::shop {

class CheckoutController;
class ShopButton;
class ThemedBox;

class PromoSection : public QWidget {
public:
    PromoSection(CheckoutController& controller, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* field() const { return field_; }

private:
    void apply();

    CheckoutController& controller_;
    ThemedBox* entry_ = nullptr;
    ThemedBox* applied_ = nullptr;
    QLineEdit* field_ = nullptr;
    ShopButton* applyButton_ = nullptr;
    QWidget* applySpinner_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* appliedText_ = nullptr;
    QLabel* credit_ = nullptr;
};

} // namespace corvalin::shop
