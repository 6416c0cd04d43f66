#include "texts/region_names.h"

#include "texts/message_data.h"
#include "texts/region_data.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace corvalin::texts {

RegionNameTable::RegionNameTable(std::span<const RegionName> rows) : rows_(rows) {
    byCode_.reserve(rows.size());
    for (const RegionName& row : rows) {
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
    if (code.empty()) {
        return nullptr;
    }
    std::string upper(code);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    const auto found = table.regions().find(upper);
    return found == table.regions().end() ? nullptr : found->second;
}

} // namespace corvalin::texts
