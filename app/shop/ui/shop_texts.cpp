/*
 * Looks up the language table for a widget and converts its texts for Qt.
 */
#include "shop/ui/shop_texts.h"

#include "texts/localization_scope.h"

namespace corvalin::shop {

const texts::AppLocalizations& shopTexts(const QObject* place) {
    if (const auto* found = texts::appTexts(place))
        return *found;
    // Made once, at first need, and kept, so the returned reference stays valid.
    static const auto english = texts::AppLocalizations::forTable("en");
    return *english;
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace corvalin::shop
