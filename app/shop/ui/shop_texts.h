#pragma once

#include "texts/app_localizations.h"

#include <QString>

#include <string_view>

class QObject;

namespace corvalin::shop {

// The language table above the place, or the English one for a part shown alone.
const texts::AppLocalizations& shopTexts(const QObject* place);
// A UTF-8 text for a widget.
QString qs(std::string_view text);

} // namespace corvalin::shop
