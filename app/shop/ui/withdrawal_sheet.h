#pragma once

// The withdrawal: the checks before the sheet opens, and the sheet itself with the target
// currency, the fee summary, the bank fields the currency needs and the submit button. The
// whole available balance is withdrawn; nothing asks for an amount.

#include "platform/json.h"
#include "platform/timers.h"
#include "shop/withdrawal_rules.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace corvalin::shell {
class BusyButton;
}

namespace corvalin::shop {

class CurrencyChooser;
class LabeledField;

// The sheet's panel ("withdrawal-sheet"): header, currency chooser, and the form or the
// coming-soon panel of a currency not paid out yet.
class WithdrawalForm : public QWidget {
public:
    // Receives the six texts of a valid form; the form stays busy until it completes.
    using SubmitAction = std::function<QCoro::Task<>(api::WithdrawalRequest request)>;

    WithdrawalForm(std::int64_t balance, Json rules, SubmitAction onSubmit,
                   QWidget* parent = nullptr);

    void setOnSubmit(SubmitAction onSubmit) { onSubmit_ = std::move(onSubmit); }
    const CurrencySpec& selected() const { return selected_; }
    const std::vector<CurrencySpec>& specs() const { return specs_; }
    bool submitting() const { return submitting_; }
    // Chooses a currency: the bank, address, city, region and postcode fields are emptied,
    // the name is kept.
    void selectCurrency(const CurrencySpec& spec);
    // Validates, then hands the request on; nothing is sent while a field fails.
    QCoro::Task<> submitWithdrawalForm();
    // The current texts of the fields.
    WithdrawalEntries entries() const;
    CurrencyChooser* chooser() const { return chooser_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void collect();
    void showMessages(const std::map<WithdrawalField, std::string>& messages);
    void refreshBusy();
    LabeledField* addField(WithdrawalField field, const std::string& label, const std::string& hint,
                           int keyboard, QWidget* parent);
    QWidget* fieldPair(WithdrawalField first, WithdrawalField second, int firstFlex, int secondFlex,
                       QWidget* parent);

    std::int64_t balance_;
    Json rules_;
    SubmitAction onSubmit_;
    std::vector<CurrencySpec> specs_;
    std::set<std::string> supported_;
    CurrencySpec selected_;
    WithdrawalEntries entries_;
    bool submitting_ = false;

    QWidget* handle_ = nullptr;
    QVBoxLayout* formColumn_ = nullptr;
    QWidget* form_ = nullptr;
    CurrencyChooser* chooser_ = nullptr;
    shell::BusyButton* submit_ = nullptr;
    QWidget* notice_ = nullptr;
    std::map<WithdrawalField, LabeledField*> fields_;
};

// What the wallet's withdraw button does: checks the session, makes sure the payout rules are
// there and that the available balance reaches the minimum (each failure is a message), then
// opens the withdrawal sheet over `context`'s window. After an accepted withdrawal the sheet
// closes, a success message shows and `onWithdrawn` runs.
QCoro::Task<> startWithdrawal(QWidget* context, std::int64_t available,
                              std::function<void()> onWithdrawn,
                              platform::Timers& timers = platform::systemTimers());

} // namespace corvalin::shop
