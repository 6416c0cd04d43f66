#pragma once

// The constant region records as the build generates them from the CLDR data.

#include "texts/region_names.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvalin::texts::detail {

// Like the message tables, a region table holds no pointers: its names lie in one block of
// characters and its records are offsets into it, so loading the program relocates nothing
// and a table costs no memory until it is read.

// A range of the table's characters. The build refuses empty names, so an empty range
// stands for a name the region does not have.
struct TextRange {
    std::uint32_t offset;
    std::uint32_t length;
};

struct PackedRegion {
    TextRange regionCode;
    TextRange displayName;
    TextRange shortName;   // empty when absent
    TextRange variantName; // empty when absent
};

struct RegionTableData {
    const char* text = nullptr;
    std::span<const PackedRegion> rows;

    std::string_view textOf(TextRange range) const { return {text + range.offset, range.length}; }
    std::optional<std::string_view> optionalTextOf(TextRange range) const {
        if (range.length == 0) {
            return std::nullopt;
        }
        return textOf(range);
    }
};

// The region-name table at the position of its code in languageTableCodes(); without rows
// for a position outside it.
RegionTableData regionRows(std::size_t tableIndex);

} // namespace corvalin::texts::detail
