/*
 * Builds the set of services a page's flow works with: timers, tap debouncer, support address and
 * a function that finds the texts. The texts are looked up at each call, so the flow follows
 * whichever table is in force then.
 */
#include "account/account_screen_hooks.h"

#include "platform/settings.h"
#include "texts/app_localizations.h"
#include "texts/localization_scope.h"

#include <QPointer>

#include <memory>

namespace corvalin::account {

AccountEnvironment AccountEnvironment::forPlace(const QObject* place) {
    // The function may be called after the place is gone; the guarded pointer then reads null and
    // English answers.
    QPointer<const QObject> guarded(place);
    auto texts = [guarded]() -> const texts::AppLocalizations* {
        // A page shown outside the app root (a test, a snapshot part) reads English.
        static const std::unique_ptr<texts::AppLocalizations> fallback =
            texts::AppLocalizations::forTable("en");
        const texts::AppLocalizations* inForce =
            guarded.isNull() ? nullptr : texts::appTexts(guarded.data());
        return inForce != nullptr ? inForce : fallback.get();
    };
    return AccountEnvironment{platform::systemTimers(), shell::TapDebouncer::instance(),
                              platform::appSettings().supportAddress.value_or(std::string()),
                              std::move(texts)};
}

} // namespace corvalin::account
