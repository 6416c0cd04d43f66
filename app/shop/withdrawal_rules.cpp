#include "shop/withdrawal_rules.h"

#include "api/money.h"
#include "platform/ascii_text.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <algorithm>
#include <utility>

namespace corvalin::shop {
namespace {

using std::string_view;

// Most currencies want the street address, the city and a postal code beside their bank fields.
CurrencySpec withAddress(string_view code, string_view name) {
    CurrencySpec spec;
    spec.code = code;
    spec.name = name;
    spec.needsAddress = true;
    spec.needsCityAndPostal = true;
    spec.regionKey = "postalCode";
    spec.regionHintKey = "enterPostalCode";
    return spec;
}

CurrencySpec oneField(string_view code, string_view name, string_view key, string_view hint) {
    CurrencySpec spec = withAddress(code, name);
    spec.fieldKey1 = key;
    spec.hintKey1 = hint;
    return spec;
}

CurrencySpec twoFields(string_view code, string_view name, string_view key1, string_view hint1,
                       string_view key2 = "accountNumber",
                       string_view hint2 = "accountNumberHint") {
    CurrencySpec spec = oneField(code, name, key1, hint1);
    spec.fieldKey2 = key2;
    spec.hintKey2 = hint2;
    return spec;
}

CurrencySpec threeFields(string_view code, string_view name, string_view key1, string_view hint1,
                         string_view key2, string_view hint2) {
    CurrencySpec spec = twoFields(code, name, key1, hint1, key2, hint2);
    spec.fieldKey3 = "accountNumber";
    spec.hintKey3 = "accountNumberHint";
    return spec;
}

CurrencySpec australianDollar() {
    CurrencySpec spec = twoFields("AUD", "Australian Dollar", "bsb", "bsbHint", "accountNumber",
                                  "accountNumberHintAud");
    spec.regionKey = "stateProvince";
    spec.regionHintKey = "stateHint";
    spec.postcodeKey = "postcode";
    spec.postcodeHintKey = "postcodeHint";
    return spec;
}

CurrencySpec chineseYuan() {
    CurrencySpec spec;
    spec.code = "CNY";
    spec.name = "Chinese Yuan";
    spec.fieldKey1 = "alipayAccount";
    spec.hintKey1 = "alipayAccountHint";
    return spec;
}

std::int64_t centsOr(const Json& rules, const char* key, std::int64_t fallback) {
    return api::moneyCents(orNull(rules, key)).value_or(fallback);
}

// Characters as the user counts them (code points, not bytes).
std::size_t characterCount(string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string trimmedField(const WithdrawalEntries& entries, WithdrawalField field) {
    return platform::trimmed(entries[field]);
}

} // namespace

const std::vector<CurrencySpec>& currencySpecs() {
    static const std::vector<CurrencySpec> specs{
        twoFields("HKD", "Hong Kong Dollar", "bankCode", "bankCodeHint"),
        australianDollar(),
        chineseYuan(),
        oneField("EUR", "Euro (SEPA)", "iban", "ibanHint"),
        twoFields("GBP", "British Pound", "sortCode", "sortCodeHint"),
        twoFields("USD", "US Dollar", "abaRouting", "abaRoutingHint"),
        threeFields("JPY", "Japanese Yen", "bankCode", "bankCodeHint", "branchCode",
                    "branchCodeHint"),
        twoFields("INR", "Indian Rupee", "ifsc", "ifscHint"),
        twoFields("IDR", "Indonesian Rupiah", "bankCode", "bankCodeHint"),
        twoFields("MYR", "Malaysian Ringgit", "swiftCode", "swiftCodeHint"),
        twoFields("THB", "Thai Baht", "bankCode", "bankCodeHint"),
        threeFields("VND", "Vietnamese Dong", "bankCode", "bankCodeHint", "branchCode",
                    "branchCodeHint"),
        twoFields("PHP", "Philippine Peso", "bankCode", "bankCodeHint"),
        oneField("TRY", "Turkish Lira", "iban", "ibanHint"),
        oneField("PKR", "Pakistani Rupee", "iban", "ibanHint"),
        twoFields("SGD", "Singapore Dollar", "bankCode", "bankCodeHint"),
        oneField("AED", "UAE Dirham", "iban", "ibanHint"),
        oneField("MXN", "Mexican Peso", "clabe", "clabeHint"),
        threeFields("CAD", "Canadian Dollar", "institutionNumber", "institutionNumberHint",
                    "transitNumber", "transitNumberHint"),
        oneField("NZD", "New Zealand Dollar", "accountNumber", "accountNumberHint"),
        threeFields("BDT", "Bangladeshi Taka", "bankCode", "bankCodeHint", "branchCode",
                    "branchCodeHint"),
    };
    return specs;
}

std::vector<CurrencySpec> currencyMenuOrder() {
    std::vector<CurrencySpec> menu = currencySpecs();
    std::sort(menu.begin(), menu.end(),
              [](const CurrencySpec& a, const CurrencySpec& b) { return a.code < b.code; });
    const auto yuan = std::find_if(menu.begin(), menu.end(),
                                   [](const CurrencySpec& s) { return s.code == "CNY"; });
    if (yuan != menu.end()) {
        const CurrencySpec moved = *yuan;
        menu.erase(yuan);
        const auto dollar = std::find_if(menu.begin(), menu.end(),
                                         [](const CurrencySpec& s) { return s.code == "USD"; });
        menu.insert(dollar == menu.end() ? menu.end() : dollar + 1, moved);
    }
    return menu;
}

std::optional<CurrencySpec> currencySpecFor(string_view code) {
    for (const CurrencySpec& spec : currencySpecs()) {
        if (spec.code == code)
            return spec;
    }
    return std::nullopt;
}

std::set<std::string> supportedCurrencies(const Json& rules) {
    std::set<std::string> codes;
    const Json& list = orNull(rules, "supported_currencies");
    if (list.is_array()) {
        for (const Json& item : list)
            codes.insert(platform::asciiUpper(valueText(item)));
    }
    if (codes.empty())
        codes = {"HKD", "AUD", "CNY"};
    return codes;
}

CurrencySpec initialCurrency(const std::vector<CurrencySpec>& menu,
                             const std::set<std::string>& supported) {
    if (supported.count("AUD") != 0) {
        if (const auto aud = currencySpecFor("AUD"))
            return *aud;
    }
    for (const CurrencySpec& spec : menu) {
        if (supported.count(std::string(spec.code)) != 0)
            return spec;
    }
    return menu.empty() ? currencySpecs().front() : menu.front();
}

std::int64_t minimumWithdrawal(const Json& rules) {
    return centsOr(rules, "min_withdraw_config", kDefaultMinimumWithdrawal);
}

std::int64_t withdrawalFixedFee(const Json& rules) {
    return centsOr(rules, "withdrawal_fee_config", 0);
}

std::map<std::string, double> withdrawalRates(const Json& rules) {
    std::map<std::string, double> rates;
    const Json& table = orNull(rules, "rate_fee_config");
    if (!table.is_object())
        return rates;
    for (const auto& [code, rate] : table.items()) {
        if (rate.is_number())
            rates[code] = rate.get<double>();
    }
    return rates;
}

double withdrawalRate(const Json& rules, string_view code) {
    const auto rates = withdrawalRates(rules);
    const auto found = rates.find(std::string(code));
    return found == rates.end() ? 1.0 : found->second;
}

double withdrawalFeePercent(const Json& rules, string_view code) {
    return (1.0 - withdrawalRate(rules, code)) * 100.0;
}

double convertedWithdrawal(std::int64_t balance, const Json& rules, string_view code) {
    // In cents, so that a half cent stays exact before it is rounded for the text.
    return double(balance - withdrawalFixedFee(rules)) * withdrawalRate(rules, code);
}

std::string feePercentText(double percent) {
    return std::to_string(roundHalfAway(percent)) + "%";
}

std::string payoutEstimateText(double cents) {
    return "\u2248 " + amountText(cents) + " AUD";
}

std::string& WithdrawalEntries::operator[](WithdrawalField field) {
    return const_cast<std::string&>(std::as_const(*this)[field]);
}

const std::string& WithdrawalEntries::operator[](WithdrawalField field) const {
    switch (field) {
    case WithdrawalField::name:
        return name;
    case WithdrawalField::bank1:
        return bank1;
    case WithdrawalField::bank2:
        return bank2;
    case WithdrawalField::bank3:
        return bank3;
    case WithdrawalField::address:
        return address;
    case WithdrawalField::city:
        return city;
    case WithdrawalField::region:
        return region;
    case WithdrawalField::postcode:
        break;
    }
    return postcode;
}

std::string withdrawalFieldLabel(const texts::AppLocalizations& texts, string_view key) {
    static const std::map<string_view, string_view> sameInEveryLanguage{
        {"iban", "IBAN"}, {"ifsc", "IFSC Code"}, {"swiftCode", "SWIFT/BIC"}, {"clabe", "CLABE"}};
    if (const auto fixed = sameInEveryLanguage.find(key); fixed != sameInEveryLanguage.end())
        return std::string(fixed->second);
    if (key == "bankCode")
        return std::string(texts.bankCode());
    if (key == "bsb")
        return std::string(texts.bsbNumber());
    if (key == "alipayAccount")
        return std::string(texts.alipayAccount());
    if (key == "sortCode")
        return std::string(texts.sortCode());
    if (key == "abaRouting")
        return std::string(texts.abaRouting());
    if (key == "institutionNumber")
        return std::string(texts.institutionNumber());
    if (key == "transitNumber")
        return std::string(texts.transitNumber());
    if (key == "branchCode")
        return std::string(texts.branchCode());
    if (key == "accountNumber")
        return std::string(texts.accountNumber());
    if (key == "postalCode")
        return std::string(texts.postalCode());
    if (key == "stateProvince")
        return std::string(texts.state());
    if (key == "postcode")
        return std::string(texts.postcode());
    return std::string(key);
}

std::string withdrawalFieldHint(const texts::AppLocalizations& texts, string_view hintKey) {
    static const std::map<string_view, string_view> sameInEveryLanguage{
        {"ibanHint", "e.g. DE89370400440532013000"},
        {"sortCodeHint", "e.g. 04-00-04"},
        {"abaRoutingHint", "9-digit routing number"},
        {"ifscHint", "e.g. HDFC0001234"},
        {"swiftCodeHint", "e.g. MBBEMYKL"},
        {"clabeHint", "18-digit CLABE"},
        {"institutionNumberHint", "3-digit code"},
        {"transitNumberHint", "5-digit code"},
        {"branchCodeHint", "Branch code"}};
    if (const auto fixed = sameInEveryLanguage.find(hintKey); fixed != sameInEveryLanguage.end())
        return std::string(fixed->second);
    if (hintKey == "bankCodeHint")
        return std::string(texts.eG004());
    if (hintKey == "bsbHint")
        return std::string(texts.eG062000());
    if (hintKey == "alipayAccountHint")
        return std::string(texts.phoneOrEmail());
    if (hintKey == "accountNumberHint")
        return std::string(texts.eG123456789012());
    if (hintKey == "accountNumberHintAud")
        return std::string(texts.eG12345678());
    if (hintKey == "enterPostalCode")
        return std::string(texts.enterPostalCode());
    if (hintKey == "stateHint")
        return std::string(texts.eGNsw());
    if (hintKey == "postcodeHint")
        return std::string(texts.eG2000());
    return std::string(hintKey);
}

std::string accountHolderHint(const texts::AppLocalizations& texts, const CurrencySpec& spec) {
    return std::string(spec.code == "CNY" ? texts.enterNamePinyin()
                                          : texts.enterAccountHolderName());
}

std::string withdrawalInstructions(const texts::AppLocalizations& texts, string_view code) {
    if (code == "HKD")
        return std::string(texts.enterHongKongBankDetails());
    if (code == "AUD")
        return std::string(texts.enterAustralianBankDetailsBsb());
    if (code == "CNY")
        return std::string(texts.enterAlipayAccountMobileNumber());
    static const std::map<string_view, string_view> sameInEveryLanguage{
        {"EUR", "Enter your IBAN (any SEPA country, starts with the country code: DE, FR, IT, "
                "ES, NL, ...)."},
        {"GBP", "Enter your UK 6-digit sort code (XX-XX-XX) and 8-digit account number."},
        {"USD", "Enter your 9-digit ABA routing number and US bank account number. Account type "
                "defaults to CHECKING."},
        {"JPY", "Enter your bank code (4 digits), branch code (3 digits), and account number. "
                "Account type defaults to CURRENT (\u666e\u901a)."},
        {"INR", "Enter your 11-character IFSC code and bank account number."},
        {"IDR", "Enter your bank code and account number (Indonesian Rupiah, IDR)."},
        {"MYR", "Enter your bank's SWIFT/BIC code (e.g. MBBEMYKL for Maybank) and account "
                "number."},
        {"THB", "Enter your bank code and account number (Thai Baht, THB)."},
        {"VND", "Enter your bank code, branch code, and account number (Vietnamese Dong, VND)."},
        {"PHP", "Enter your bank code and account number (Philippine Peso, PHP)."},
        {"TRY", "Enter your Turkish IBAN (starts with TR)."},
        {"PKR", "Enter your Pakistani IBAN (starts with PK)."},
        {"SGD", "Enter your bank code and account number (Singapore Dollar, SGD)."},
        {"AED", "Enter your UAE IBAN (starts with AE)."},
        {"MXN", "Enter your 18-digit CLABE (Mexican Peso, MXN)."},
        {"CAD", "Enter your 3-digit institution number, 5-digit transit number, and account "
                "number. Account type defaults to CHECKING."},
        {"NZD", "Enter your New Zealand account number in the format XX-XXXX-XXXXXXX-XXX."},
        {"BDT", "Enter your bank code, branch code, and account number (Bangladeshi Taka, BDT)."},
    };
    const auto found = sameInEveryLanguage.find(code);
    return found == sameInEveryLanguage.end() ? std::string() : std::string(found->second);
}

bool allRequiredFieldsFilled(const CurrencySpec& spec, const WithdrawalEntries& entries) {
    const auto filled = [&entries](WithdrawalField field) {
        return !trimmedField(entries, field).empty();
    };
    return filled(WithdrawalField::name) && filled(WithdrawalField::bank1) &&
           (!spec.fieldKey2 || filled(WithdrawalField::bank2)) &&
           (!spec.fieldKey3 || filled(WithdrawalField::bank3)) &&
           (!spec.needsAddress || filled(WithdrawalField::address)) &&
           (!spec.needsCityAndPostal || filled(WithdrawalField::city)) &&
           (spec.regionKey.empty() || filled(WithdrawalField::region)) &&
           (!spec.postcodeKey || filled(WithdrawalField::postcode));
}

std::map<WithdrawalField, std::string> validateWithdrawal(const texts::AppLocalizations& texts,
                                                          const CurrencySpec& spec,
                                                          const WithdrawalEntries& entries) {
    std::map<WithdrawalField, std::string> messages;
    // Empty gives the first message, longer than `limit` characters the second (0: no limit).
    const auto check = [&](WithdrawalField field, string_view empty, std::size_t limit,
                           string_view tooLong) {
        const std::string value = trimmedField(entries, field);
        if (value.empty())
            messages[field] = std::string(empty);
        else if (limit != 0 && characterCount(value) > limit)
            messages[field] = std::string(tooLong);
    };
    check(WithdrawalField::name, accountHolderHint(texts, spec), 100, texts.nameTooLongMax100());
    if (spec.bankFieldCount() == 1) {
        check(WithdrawalField::bank1, texts.enterAccountNumber(), 100,
              texts.accountNumberTooLongMax());
    } else {
        check(WithdrawalField::bank1, texts.required(), 0, {});
        check(WithdrawalField::bank2, texts.required(), 0, {});
        if (spec.fieldKey3)
            check(WithdrawalField::bank3, texts.required(), 0, {});
    }
    if (spec.needsAddress)
        check(WithdrawalField::address, texts.enterStreetAddress(), 200,
              texts.addressTooLongMax200());
    if (spec.needsCityAndPostal) {
        check(WithdrawalField::city, texts.enterCity(), 100, texts.cityNameTooLongMax());
        if (spec.postcodeKey) {
            check(WithdrawalField::region, texts.required(), 0, {});
            check(WithdrawalField::postcode, texts.required(), 0, {});
        } else {
            check(WithdrawalField::region, texts.enterPostalCode(), 20,
                  texts.postalCodeTooLongMax());
        }
    }
    return messages;
}

api::WithdrawalRequest withdrawalRequestFor(const CurrencySpec& spec,
                                            const WithdrawalEntries& entries) {
    const auto field = [&entries](WithdrawalField which) { return trimmedField(entries, which); };
    std::string account = field(WithdrawalField::bank1);
    if (spec.fieldKey2)
        account += " " + field(WithdrawalField::bank2);
    if (spec.fieldKey3)
        account += " " + field(WithdrawalField::bank3);
    std::string post;
    if (spec.needsCityAndPostal) {
        post = field(WithdrawalField::region);
        if (spec.postcodeKey)
            post += " " + field(WithdrawalField::postcode);
    }
    api::WithdrawalRequest request;
    request.name = field(WithdrawalField::name);
    request.account = std::move(account);
    request.address = spec.needsAddress ? field(WithdrawalField::address) : std::string();
    request.city = spec.needsCityAndPostal ? field(WithdrawalField::city) : std::string();
    request.post = std::move(post);
    request.targetCurrency = std::string(spec.code);
    return request;
}

} // namespace corvalin::shop
