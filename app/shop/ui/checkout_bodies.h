#pragma once

// The checkout sheet's bodies besides the method list and the card form: the QR code to scan,
// the waiting faces (processing, redirecting, polling) and the two result faces. Element keys:
// "checkout-qr" (its "qrText" property is the encoded text), "checkout-qr-hint",
// "checkout-cashback", "checkout-waiting", "checkout-progress-text", "checkout-progress-hint",
// "checkout-next-check", "checkout-success", "checkout-error", "checkout-error-text".

#include <QWidget>

class QLabel;

namespace corvalin::shop {

class CheckoutController;

class QrBody : public QWidget {
public:
    QrBody(CheckoutController& controller, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The hint and the cashback (setting the same text again changes nothing on screen).
    void refreshTexts();

    CheckoutController& controller_;
    QLabel* code_ = nullptr;
    QString shownText_;
    bool drawn_ = false;
    QLabel* hint_ = nullptr;
    QWidget* cashback_ = nullptr;
    QLabel* cashbackText_ = nullptr;
};

// Processing, redirecting and polling: a spinner and up to three lines.
class ProgressBody : public QWidget {
public:
    ProgressBody(CheckoutController& controller, QWidget* parent = nullptr);
    void refresh();

private:
    CheckoutController& controller_;
    QLabel* text_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* nextCheck_ = nullptr;
};

class ResultBody : public QWidget {
public:
    ResultBody(CheckoutController& controller, bool success, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CheckoutController& controller_;
    bool success_;
    QWidget* disc_ = nullptr;
    QLabel* text_ = nullptr;
};

} // namespace corvalin::shop
