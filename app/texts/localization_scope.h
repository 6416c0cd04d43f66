#pragma once

#include "texts/app_locale.h"
#include "texts/app_localizations.h"
#include "texts/localization_delegate.h"

#include <QObject>

#include <memory>
#include <optional>

namespace corvalin::texts {

// Holds the language table of the locale in force for the part of the object
// tree below the object it is attached to (its parent). The app root attaches
// one; screens reach it through appTexts().
class LocalizationScope : public QObject {
    Q_OBJECT

public:
    explicit LocalizationScope(QObject* parent = nullptr);
    ~LocalizationScope() override;

    // Loads the table for the locale, unless the scope already serves it. An
    // unsupported locale throws UnsupportedLocaleError and keeps the table in force.
    void setLocale(const AppLocale& locale);

    const std::optional<AppLocale>& locale() const { return locale_; }
    // None until a locale is set.
    const AppLocalizations* texts() const { return table_.get(); }

signals:
    void changed();

private:
    AppLocalizationsDelegate delegate_;
    std::optional<AppLocale> locale_;
    std::unique_ptr<AppLocalizations> table_;
};

// The table of the nearest scope at or above the place: a scope object itself,
// or a scope attached to the place or to one of its parents. None when there is
// no scope above the place (a programming error in the caller).
const AppLocalizations* appTexts(const QObject* place);

} // namespace corvalin::texts
