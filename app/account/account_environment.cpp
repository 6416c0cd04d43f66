#include "account/account_screen_hooks.h"

#include "platform/settings.h"
#include "texts/localization_scope.h"

#include <QPointer>

#include <memory>

namespace corvalin::account {

AccountEnvironment AccountEnvironment::forPlace(const QObject* place) {
    QPointer<const QObject> guarded(place);
    return AccountEnvironment{platform::systemTimers(), shell::TapDebouncer::instance(),
                              platform::appSettings().supportAddress.value_or(std::string()),
                              [guarded]() -> const texts::AppLocalizations* {
                                  return guarded.isNull() ? nullptr
                                                          : texts::appTexts(guarded.data());
                              }};
}

} // namespace corvalin::account
