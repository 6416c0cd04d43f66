#pragma once

// The settings section of the profile page: the light/dark switch and the language card with
// its picker. Both act only through the cache store, which stores the choice; the app root
// applies it. Without a store both show, but nothing reacts.

#include <QWidget>

#include <QCoroTask>

#include <string>

namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::account {

// The card "profile-theme-switch": `light`, the switch ("profile-theme-toggle"), `dark`.
class ThemeSwitchCard : public QWidget {
public:
    ThemeSwitchCard(backend::CacheStore* store, bool shownDark, QWidget* parent = nullptr);
    bool shownDark() const { return shownDark_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void switchTheme();

    backend::CacheStore* store_;
    bool shownDark_;
};

// The card "profile-language-card": the current language's name; a tap opens the picker.
QWidget* makeLanguageCard(backend::CacheStore* store, QWidget* parent);

// The name the card shows for the store's current tag: its own name, or `systemDefault` when
// the tag is none of the 27 (or there is no store).
QString languageCardName(backend::CacheStore* store, const QObject* place);
// The picker's current code: the store's tag, or "system" without a store.
std::string pickerCurrentCode(backend::CacheStore* store);

// The picker sheet: "system" and the 27 languages ("language-option-<code>"), the current one
// checked (property "current"); a tap stores the choice and closes the sheet.
QCoro::Task<> showLanguagePicker(QWidget* context, backend::CacheStore* store);

} // namespace corvalin::account
