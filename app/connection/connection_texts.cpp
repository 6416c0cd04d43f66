/*
 * Looks for a language table through the context and otherwise shares one English table, built on
 * the first call that needs it.
 */
#include "connection/connection_texts.h"

#include "texts/localization_scope.h"

namespace corvalin::connection {

const texts::AppLocalizations& connectionTexts(const QObject* context) {
    if (context != nullptr)
        if (const texts::AppLocalizations* table = texts::appTexts(context))
            return *table;
    static const auto english = texts::AppLocalizations::forTable("en");
    return *english;
}

} // namespace corvalin::connection
