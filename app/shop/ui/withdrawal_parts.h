#pragma once

// Parts of the withdrawal sheet: the fee summary, the panel of a currency not paid out yet,
// a bank field with its label and message, and the currency chooser with its floating menu.

#include "platform/json.h"
#include "shop/withdrawal_rules.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;

namespace corvalin::shop {

// "withdrawal-summary": wallet balance, processing fee, conversion fee chip and what arrives.
QWidget* makeWithdrawalSummaryCard(std::int64_t balance, const Json& rules,
                                   const CurrencySpec& spec, QWidget* parent);

// "withdrawal-unsupported": the currency's code and name, "Coming soon" and the hint to pick
// another one.
QWidget* makeUnsupportedCurrencyPanel(const CurrencySpec& spec, QWidget* parent);

// How a field takes its text.
enum class FieldKeyboard { text, email, number };

// A label above a filled input and the input's validation message below it.
class LabeledField : public QWidget {
public:
    LabeledField(const QString& label, const QString& hint, FieldKeyboard keyboard,
                 const QString& text, QWidget* parent = nullptr);
    QLineEdit* input() const { return input_; }
    // Shows the message under the input; empty hides it.
    void setMessage(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* caption_ = nullptr;
    QWidget* box_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLabel* message_ = nullptr;
};

// The chooser ("withdrawal-currency-chooser"): wallet icon, "code - name" and an arrow; a tap
// opens the menu below it, a second tap closes it.
class CurrencyChooser : public QWidget {
public:
    CurrencyChooser(std::vector<CurrencySpec> menu, const CurrencySpec& selected,
                    std::function<void(const CurrencySpec&)> onSelect, QWidget* parent = nullptr);
    ~CurrencyChooser() override;

    bool menuOpen() const { return menu_ != nullptr; }
    void toggleMenu();
    void hideMenu();
    // The room below the chooser in its window, kept when above 80 and changed by more than 1.
    double menuSpace() const { return menuSpace_; }
    void measureMenuSpace();
    // The floating menu while open ("withdrawal-currency-menu").
    QWidget* menu() const { return menu_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showMenu();

    std::vector<CurrencySpec> specs_;
    CurrencySpec selected_;
    std::function<void(const CurrencySpec&)> onSelect_;
    QPointer<QWidget> menu_;
    double menuSpace_ = 0;
};

} // namespace corvalin::shop
