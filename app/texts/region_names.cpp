/*
 * Turns a language table's packed region records into a searchable table and finds single records
 * in it by region code. The position of a table code in languageTableCodes() selects both the
 * packed data and the cache slot, so the two orders must agree.
 */
#include "texts/region_names.h"

#include "texts/message_data.h"
#include "texts/region_data.h"

#include <algorithm>
#include <array>
#include <memory>

namespace corvalin::texts {

RegionNameTable::RegionNameTable(const detail::RegionTableData& data) {
    rows_.reserve(data.rows.size());
    for (const detail::PackedRegion& row : data.rows) {
        rows_.push_back({data.textOf(row.regionCode), data.textOf(row.displayName),
                         data.optionalTextOf(row.shortName), data.optionalTextOf(row.variantName)});
    }
    byCode_.reserve(rows_.size());
    // Starts only once rows_ is complete: the map keeps addresses of its elements, which a later
    // reallocation would leave dangling. If a code occurs twice, emplace keeps the first row.
    for (const RegionName& row : rows_) {
        byCode_.emplace(row.regionCode, &row);
    }
}

const RegionNameTable* regionNameTableOf(std::string_view tableCode) {
    const auto codes = languageTableCodes();
    const auto found = std::find(codes.begin(), codes.end(), tableCode);
    if (found == codes.end()) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(found - codes.begin());
    // Made on the UI thread at first use and kept until the process ends.
    static std::array<std::unique_ptr<RegionNameTable>, kLanguageTableCount> tables;
    if (!tables[index]) {
        tables[index] = std::make_unique<RegionNameTable>(detail::regionRows(index));
    }
    return tables[index].get();
}

const RegionName* lookupRegionName(const RegionNameTable& table, std::string_view code) {
    // Region codes have two letters or three digits; anything longer is in no table.
    constexpr std::size_t kLongestCode = 3;
    if (code.empty() || code.size() > kLongestCode) {
        return nullptr;
    }
    std::array<char, kLongestCode> upper{};
    for (std::size_t i = 0; i < code.size() && i < kLongestCode; ++i) {
        const char c = code[i];
        // Shifts ASCII letters only, whatever the system locale: "hk" becomes "HK", while "001"
        // passes unchanged.
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The view ends at the code's own length, so the unused third character of "HK" stays out of
    // the key.
    const auto found = table.regions().find(std::string_view(upper.data(), code.size()));
    return found == table.regions().end() ? nullptr : found->second;
}

} // namespace corvalin::texts
