#pragma once

// The card form: number, expiry and CVC in one bordered box, the scheme indicator and the
// security line. The typed card stays in the three fields; the checkout sees only the
// validity flags until "Pay Now" hands the fields' texts to the token request. Element keys:
// "checkout-card-form", "checkout-card-number", "checkout-card-expiry", "checkout-card-cvc",
// "checkout-card-brand", "checkout-card-expiry-valid".

#include <QWidget>

class QLineEdit;

namespace corvalin::shop {

class CardDetails;
class CheckoutController;

class CardForm : public QWidget {
public:
    CardForm(CheckoutController& controller, QWidget* parent = nullptr);
    void refresh();
    // What the fields hold, for the token request only.
    CardDetails takeCard() const;

    QLineEdit* numberField() const { return number_; }
    QLineEdit* expiryField() const { return expiry_; }
    QLineEdit* cvcField() const { return cvc_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CheckoutController& controller_;
    QWidget* box_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* expiry_ = nullptr;
    QLineEdit* cvc_ = nullptr;
    QWidget* brand_ = nullptr;
    QWidget* expiryTick_ = nullptr;
};

} // namespace corvalin::shop
