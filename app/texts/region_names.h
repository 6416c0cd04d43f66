#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvalin::texts {

namespace detail {
struct RegionTableData;
}

// CLDR's names of one country or world region in one language.
struct RegionName {
    std::string_view regionCode;                 // "HK", "001"
    std::string_view displayName;                // "Hong Kong SAR China"; never empty
    std::optional<std::string_view> shortName;   // "Hong Kong"
    std::optional<std::string_view> variantName; // "Ivory Coast" beside "Côte d’Ivoire"
};

// The region names of one language table: a constant map from upper-case
// region code to its record. One instance per table, made on first use from the
// table's packed data, whose characters the records view.
class RegionNameTable {
public:
    explicit RegionNameTable(const detail::RegionTableData& data);
    RegionNameTable(const RegionNameTable&) = delete;
    RegionNameTable& operator=(const RegionNameTable&) = delete;

    // The records in table order: world regions, then the territories by code.
    std::span<const RegionName> rows() const { return rows_; }
    const std::unordered_map<std::string_view, const RegionName*>& regions() const {
        return byCode_;
    }

private:
    std::vector<RegionName> rows_;
    std::unordered_map<std::string_view, const RegionName*> byCode_;
};

// The table of a language-table code ("de", "zh_SG", "zh"), or none for a code
// that is not one of the 27.
const RegionNameTable* regionNameTableOf(std::string_view tableCode);

// The record of the code in upper case ("hk" finds "HK"), or none. Trims
// nothing and never looks into another table.
const RegionName* lookupRegionName(const RegionNameTable& table, std::string_view code);

} // namespace corvalin::texts
