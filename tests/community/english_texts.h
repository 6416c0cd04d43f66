#pragma once

#include "texts/app_localizations.h"

namespace corvalin::community {

// The English language table, made once for the rule tests.
inline const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

} // namespace corvalin::community
