#pragma once

// The checkout sheet: the header (title by state and the order amount), the body of the
// current state and the action bar, over a `CheckoutController`. Element keys:
// "checkout-sheet", "checkout-title", "checkout-amount", "checkout-body-<state>" (the state's
// name, e.g. "checkout-body-qrCode"), "checkout-cancel" (left) and "checkout-action" (right),
// "checkout-closing" (the left button's spinner); the parts' own keys are in their headers.

#include "platform/json.h"
#include "shop/checkout_controller.h"
#include "shop/checkout_options.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;

namespace corvalin::shop {

class FaceStack;

class CardForm;
class MethodListBody;
class ShopButton;

class CheckoutPanel : public QWidget {
public:
    CheckoutPanel(CheckoutOptions options, CheckoutEnvironment environment,
                  QWidget* parent = nullptr);
    ~CheckoutPanel() override;

    CheckoutController& controller() { return *controller_; }
    // Starts the order creation (the sheet does it once it is shown).
    void start();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Page {
        QWidget* widget = nullptr;
        std::function<void()> refresh;
    };
    void refresh();
    // Shows the current state's face (made on first use) and brings it up to date.
    void showBody();
    void pressRight();
    // The page of the state's face, made on first use.
    QWidget* pageFor(PaymentState state);

    std::unique_ptr<CheckoutController> controller_;
    QLabel* title_ = nullptr;
    QLabel* amountLabel_ = nullptr;
    QLabel* amount_ = nullptr;
    FaceStack* bodies_ = nullptr;
    std::map<PaymentState, Page> pages_;
    bool started_ = false;
    bool bodyPending_ = false;
    CardForm* cardForm_ = nullptr;
    ShopButton* left_ = nullptr;
    QWidget* closingSpinner_ = nullptr;
    ShopButton* right_ = nullptr;
    QWidget* bar_ = nullptr;
};

// What the checkout uses in the app: the provider's service, the card provider from the
// settings, real time. Tests replace it.
using CheckoutEnvironmentFactory = std::function<CheckoutEnvironment(QWidget* context)>;
CheckoutEnvironmentFactory& checkoutEnvironmentFactory();
CheckoutEnvironment appCheckoutEnvironment(QWidget* context);

// Opens the sheet over the window of `context` and completes with the result of a successful
// payment, none when it closed in any other way.
QCoro::Task<std::optional<Json>> openCheckoutSheet(QWidget* context, CheckoutOptions options);

} // namespace corvalin::shop
