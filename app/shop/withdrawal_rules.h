#pragma once

// The rules of a withdrawal, without widgets: the payout currencies with their bank fields,
// the menu order and the first choice, the payout rules' minimum, fee and rates with the
// summary arithmetic, the field labels, hints and instructions, the required-field test, the
// validation messages and the six texts a request carries.

#include "api/wallet_records.h"
#include "platform/json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shop {

// One payout currency and the fields its bank transfer needs.
struct CurrencySpec {
    std::string_view code;
    std::string_view name; // English, the same in every language
    bool needsAddress = false;
    bool needsCityAndPostal = false;
    std::string_view fieldKey1, hintKey1;
    std::optional<std::string_view> fieldKey2, hintKey2;
    std::optional<std::string_view> fieldKey3, hintKey3;
    std::string_view regionKey, regionHintKey; // empty: no region field
    std::optional<std::string_view> postcodeKey, postcodeHintKey;

    int bankFieldCount() const { return fieldKey3 ? 3 : fieldKey2 ? 2 : 1; }
};

// The 21 payout currencies.
const std::vector<CurrencySpec>& currencySpecs();
// The menu's order: by code, with CNY moved right after USD (at the end without USD).
std::vector<CurrencySpec> currencyMenuOrder();
// The row of a code, none for an unknown one.
std::optional<CurrencySpec> currencySpecFor(std::string_view code);

// --- payout rules -----------------------------------------------------------------------------
inline constexpr std::int64_t kDefaultMinimumWithdrawal = 50000;

// "supported_currencies" in upper case; HKD, AUD and CNY when absent or empty.
std::set<std::string> supportedCurrencies(const Json& rules);
// AUD when supported, else the first supported row of the menu, else the menu's first row.
CurrencySpec initialCurrency(const std::vector<CurrencySpec>& menu,
                             const std::set<std::string>& supported);
// "min_withdraw_config" in whole cents (50000 when absent or not a number).
std::int64_t minimumWithdrawal(const Json& rules);
// "withdrawal_fee_config" in whole cents (0 when absent or not a number).
std::int64_t withdrawalFixedFee(const Json& rules);
// "rate_fee_config": the numeric entries by code.
std::map<std::string, double> withdrawalRates(const Json& rules);
// The rate of a code; 1.0 when the rules name none.
double withdrawalRate(const Json& rules, std::string_view code);
// (1 - rate) x 100.
double withdrawalFeePercent(const Json& rules, std::string_view code);
// What arrives: (balance - fixed fee) x rate, in cents (a real number: an estimate).
double convertedWithdrawal(std::int64_t balance, const Json& rules, std::string_view code);
// "2%": the fee percent without decimals.
std::string feePercentText(double percent);
// "≈ 586.04 AUD": the estimate in cents, rounded half away to a whole cent.
std::string payoutEstimateText(double cents);

// --- the form's fields ----------------------------------------------------------------------
enum class WithdrawalField { name, bank1, bank2, bank3, address, city, region, postcode };

struct WithdrawalEntries {
    std::string name, bank1, bank2, bank3, address, city, region, postcode;
    std::string& operator[](WithdrawalField field);
    const std::string& operator[](WithdrawalField field) const;
};

// The label of a bank, region or postcode field key; an unknown key is shown as it is.
std::string withdrawalFieldLabel(const texts::AppLocalizations& texts, std::string_view key);
// The hint of a hint key; an unknown key is shown as it is.
std::string withdrawalFieldHint(const texts::AppLocalizations& texts, std::string_view hintKey);
// The account holder's hint: the name in pinyin for CNY.
std::string accountHolderHint(const texts::AppLocalizations& texts, const CurrencySpec& spec);
// The instruction above the fields; empty for a code without one.
std::string withdrawalInstructions(const texts::AppLocalizations& texts, std::string_view code);

// Every field the currency shows holds something besides blanks.
bool allRequiredFieldsFilled(const CurrencySpec& spec, const WithdrawalEntries& entries);
// The message under each field that does not validate; empty when the form may be sent.
std::map<WithdrawalField, std::string> validateWithdrawal(const texts::AppLocalizations& texts,
                                                          const CurrencySpec& spec,
                                                          const WithdrawalEntries& entries);
// The six trimmed texts of the request: the bank fields joined by blanks, "post" as region
// and postcode, the fields the currency does not show as empty texts.
api::WithdrawalRequest withdrawalRequestFor(const CurrencySpec& spec,
                                            const WithdrawalEntries& entries);

} // namespace corvalin::shop
