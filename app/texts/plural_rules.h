#pragma once

#include <cstdint>
#include <string_view>

namespace corvalin::texts {

enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR plural category of a whole number in the language of a table's
// locale name ("ru", "zh_SG" uses the rules of "zh"). A language without rules
// puts every number in "other".
PluralCategory pluralCategoryOf(std::string_view localeName, std::int64_t count);

std::string_view pluralCategoryName(PluralCategory category);

} // namespace corvalin::texts
