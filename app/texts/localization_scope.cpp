#include "texts/localization_scope.h"

namespace corvalin::texts {

LocalizationScope::LocalizationScope(QObject* parent) : QObject(parent) {}

LocalizationScope::~LocalizationScope() = default;

void LocalizationScope::setLocale(const AppLocale& locale) {
    // The delegate never asks for a table to be rebuilt for the locale it already serves.
    if (table_ && locale_ == locale) {
        return;
    }
    auto table = delegate_.load(locale);
    locale_ = locale;
    table_ = std::move(table);
    emit changed();
}

const AppLocalizations* appTexts(const QObject* place) {
    for (const QObject* node = place; node != nullptr; node = node->parent()) {
        if (const auto* scope = qobject_cast<const LocalizationScope*>(node)) {
            return scope->texts();
        }
        if (const auto* scope =
                node->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope->texts();
        }
    }
    return nullptr;
}

} // namespace corvalin::texts
