#pragma once

// The constant region records as the build generates them from the CLDR data.

#include "texts/region_names.h"

#include <cstddef>
#include <span>

namespace corvalin::texts::detail {

// The records of the region-name table at the position of its code in
// languageTableCodes(); empty for a position outside it.
std::span<const RegionName> regionRows(std::size_t tableIndex);

} // namespace corvalin::texts::detail
