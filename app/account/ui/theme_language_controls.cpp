/*
 * Builds the theme switch and the language card with its picker, all of which show a state fixed
 * at construction and pass a new choice to the CacheStore. No widget here updates itself after a
 * choice, so a changed mode or language shows only once the widgets are built anew. A tap on the
 * language card starts showLanguagePicker, whose rows each store their own code and then close the
 * sheet. Colours are read from the theme inside the paint handlers, so a repaint is enough to pick
 * up new ones.
 */
#include "account/ui/theme_language_controls.h"

#include "account/profile_rules.h"
#include "account/ui/profile_ui_helpers.h"
#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/app_locales.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::account {

using shell::scaleLength;

namespace {

// Expects a painter already active on w, and leaves its pen, brush and render hint changed. The
// half-pixel inset keeps the 1-pixel outline whole: on a widget 100 wide the rectangle runs from
// 0.5 to 99.5, and the stroke, centred on that edge, covers 0 to 100.
void paintCard(QPainter& p, QWidget& w) {
    const auto& colors = shell::themeOf(&w).colors();
    const double r = scaleLength(12);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shell::withOpacity(colors.outline, 0.12), 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// A label or control that runs a callback on a click inside it.
class Clickable : public QLabel {
public:
    // An empty onClick is allowed and makes the label inert. Plain text format shows the string
    // literally, even if it looks like markup.
    Clickable(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setTextFormat(Qt::PlainText);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must fall inside the label, so a press can be cancelled by dragging off
        // before letting go.
        if (onClick_ && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// The 52 x 28 track with its round 24-unit knob, left for light and right for dark; the knob
// slides between the two in 200 ms.
class ThemeToggle : public QWidget {
public:
    ThemeToggle(bool dark, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), dark_(dark), onTap_(std::move(onTap)), position_(dark ? 1.0 : 0.0) {
        setObjectName(QStringLiteral("profile-theme-toggle"));
        setFixedSize(px(scaleLength(52)), px(scaleLength(28)));
        setCursor(Qt::PointingHandCursor);
        setProperty("dark", dark);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(dark_ ? shell::withOpacity(colors.primary, 0.3) : colors.surfaceVariant);
        // A radius of half the height turns the track's ends into semicircles.
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = scaleLength(24);
        // In unscaled units the knob starts at 2 for position 0 and at 2 + 24 = 26 for position 1,
        // where it ends at 50. That leaves the same gap of 2 at either end of the 52-unit track,
        // and (28 - 24) / 2 = 2 above and below.
        const double left = scaleLength(2) + position_ * scaleLength(24);
        const QRectF knobRect(left, (height() - knob) / 2, knob, knob);
        shell::paintSoftShadow(p, knobRect, knob / 2, colors.shadow, 3, 1);
        p.setBrush(dark_ ? colors.primary : colors.warning);
        p.drawEllipse(knobRect);
        p.setPen(Qt::white);
        // With the icon font set, the words drawn below are ligature names that render as a single
        // glyph; in a normal font they would appear as text.
        p.setFont(shell::materialIconFont(shell::scaleIconSize(14)));
        p.drawText(knobRect, Qt::AlignCenter,
                   dark_ ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onTap_ && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    bool dark_;
    std::function<void()> onTap_;
    // Share of the knob's travel: 0 is the left end, 1 the right. The constructor derives it from
    // dark, so it agrees with dark_.
    double position_;
};

} // namespace

// The card keeps a raw pointer to the store, which must therefore outlive it; null is accepted.
// The callbacks capture this, which holds because the labels and the toggle are children of the
// card and are destroyed with it. With shownDark true, the light label gets the callback and
// weight 400, the dark one no callback and weight 600.
ThemeSwitchCard::ThemeSwitchCard(backend::CacheStore* store, bool shownDark, QWidget* parent)
    : QWidget(parent), store_(store), shownDark_(shownDark) {
    setObjectName(QStringLiteral("profile-theme-switch"));
    shell::updateResponsiveMetrics(this);
    const auto& t = profileTexts(parent);
    auto* row = new QHBoxLayout(this);
    const int pad = px(scaleLength(14));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(10)));
    // Only the label of the mode not shown switches; the shown one does nothing.
    auto* light = new Clickable(qs(t.light()),
                                shownDark ? std::function<void()>([this] { switchTheme(); })
                                          : std::function<void()>(),
                                this);
    light->setObjectName(QStringLiteral("profile-theme-light-label"));
    light->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    light->setFont(shell::sizedFont(this, shell::scaleFontSize(14), shownDark ? 400 : 600));
    light->setMinimumWidth(0);
    auto* dark = new Clickable(qs(t.dark()),
                               shownDark ? std::function<void()>()
                                         : std::function<void()>([this] { switchTheme(); }),
                               this);
    dark->setObjectName(QStringLiteral("profile-theme-dark-label"));
    dark->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    dark->setFont(shell::sizedFont(this, shell::scaleFontSize(14), shownDark ? 600 : 400));
    dark->setMinimumWidth(0);
    row->addWidget(light, 1);
    // The toggle reacts in both modes, unlike the labels. It sits between two labels of equal
    // stretch, which share the remaining width.
    row->addWidget(new ThemeToggle(
        shownDark, [this] { switchTheme(); }, this));
    row->addWidget(dark, 1);
    shell::followTheme(this);
}

// Stores the opposite of the mode the card was built with, not of the store's present mode. Since
// shownDark_ stays as it is, a second tap on the same card stores the same mode again instead of
// switching back.
void ThemeSwitchCard::switchTheme() {
    if (store_ == nullptr)
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    store_->setThemeMode(shownDark_ ? backend::ThemeMode::light : backend::ThemeMode::dark);
}

void ThemeSwitchCard::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    for (auto* label : findChildren<QLabel*>()) {
        // True for the label of the shown mode. With shownDark_ false, the light label gives false
        // == false and gets the full text colour, while the dark label gives true == false and is
        // muted. Any other QLabel added to the card would be coloured like the light one.
        const bool shown = (label->objectName() == "profile-theme-dark-label") == shownDark_;
        setTextColour(label, shown ? colors.onSurface : colors.mutedText);
    }
    QPainter p(this);
    paintCard(p, *this);
}

QString languageCardName(backend::CacheStore* store, const QObject* place) {
    if (store != nullptr) {
        // A tag without a display name yields no value and falls through to the system default
        // text, as a null store does.
        if (const auto name = languageDisplayName(store->currentLocaleTag()))
            return qs(*name);
    }
    return qs(profileTexts(place).systemDefault());
}

// The result is compared with kSystemLanguageCode and the language tags to find the row to check.
std::string pickerCurrentCode(backend::CacheStore* store) {
    return store != nullptr ? store->currentLocaleTag() : std::string(kSystemLanguageCode);
}

namespace {

class LanguageCard : public QWidget {
public:
    LanguageCard(backend::CacheStore* store, QWidget* parent) : QWidget(parent), store_(store) {
        setObjectName(QStringLiteral("profile-language-card"));
        shell::updateResponsiveMetrics(this);
        const auto& t = profileTexts(parent);
        auto* column = new QVBoxLayout(this);
        const int pad = px(scaleLength(14));
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(px(scaleLength(4)));
        auto* heading = new QHBoxLayout();
        icon_ = iconLabel(QStringLiteral("translate"), 18, this);
        heading->addWidget(icon_);
        auto* title = plainLabel(qs(t.language()), this, "profile-language-heading");
        title->setFont(shell::sizedFont(this, shell::scaleFontSize(13), 600));
        heading->addWidget(title, 1);
        column->addLayout(heading);
        auto* row = new QHBoxLayout();
        name_ = plainLabel(languageCardName(store, parent), this, "profile-language-name");
        name_->setWordWrap(true);
        name_->setFont(shell::sizedFont(this, shell::scaleFontSize(14), 600));
        name_->setMinimumHeight(px(scaleLength(48)) / 2);
        row->addWidget(name_, 1);
        row->addWidget(iconLabel(QStringLiteral("expand_more"), 18, this));
        column->addLayout(row);
        setCursor(Qt::PointingHandCursor);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = shell::themeOf(this).colors();
        // Sets every label on each paint, the expand arrow included; only the translate icon gets
        // the primary colour.
        for (auto* label : findChildren<QLabel*>())
            setTextColour(label, label == icon_ ? colors.primary : colors.onSurface);
        QPainter p(this);
        paintCard(p, *this);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        // A store that is null or already destroyed arrives as null: the sheet still opens, but
        // its rows ignore taps.
        platform::launch(this, showLanguagePicker(this, store_));
    }

private:
    // Becomes null by itself when the store is destroyed, so a later tap cannot reach a dangling
    // pointer.
    QPointer<backend::CacheStore> store_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
};

// One row of the picker: the name and, for the current code, a check mark.
class LanguageOption : public QWidget {
public:
    LanguageOption(std::string code, const QString& name, bool current, backend::CacheStore* store,
                   QWidget* parent)
        : QWidget(parent), code_(std::move(code)), store_(store) {
        // Reads code_ because the parameter has been moved from by now.
        setObjectName(QStringLiteral("language-option-") + QString::fromStdString(code_));
        setProperty("current", current);
        auto* row = new QHBoxLayout(this);
        const int pad = px(scaleLength(12));
        row->setContentsMargins(pad, pad, pad, pad);
        label_ = plainLabel(name, this, "language-option-name");
        label_->setFont(shell::sizedFont(this, shell::scaleFontSize(15), current ? 600 : 400));
        row->addWidget(label_, 1);
        if (current) {
            check_ = iconLabel(QStringLiteral("check"), 20, this);
            check_->setObjectName(QStringLiteral("language-option-check"));
            row->addWidget(check_);
        }
        if (store_)
            setCursor(Qt::PointingHandCursor);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = shell::themeOf(this).colors();
        setTextColour(label_, colors.onSurface);
        // check_ exists only on the current row, so it also serves as the flag for the tinted
        // background; other rows paint nothing of their own.
        if (check_ != nullptr) {
            setTextColour(check_, colors.primary);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(shell::withOpacity(colors.primary, 0.08));
            p.drawRoundedRect(QRectF(rect()), scaleLength(10), scaleLength(10));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Tests the store at the time of the tap, as it may have gone while the sheet was open.
        // The sheet then stays open, since the return comes before closeSheet.
        if (!store_ || event->button() != Qt::LeftButton ||
            !rect().contains(event->position().toPoint()))
            return;
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        // The system choice is stored as no language at all, not as a tag of that name. Tapping
        // the row that is already checked stores its code again and closes the sheet too.
        if (code_ == kSystemLanguageCode)
            store_->setAppLanguage(std::nullopt);
        else
            store_->setAppLanguage(code_);
        shell::closeSheet(this);
    }

private:
    std::string code_;
    QPointer<backend::CacheStore> store_;
    QLabel* label_ = nullptr;
    QLabel* check_ = nullptr;
};

} // namespace

// LanguageCard is local to this source, so callers see a plain QWidget, owned by the parent if one
// is given.
QWidget* makeLanguageCard(backend::CacheStore* store, QWidget* parent) {
    return new LanguageCard(store, parent);
}

// The texts, the current code and the store are all used before the coroutine can suspend at its
// co_await; nothing is read from them afterwards.
QCoro::Task<> showLanguagePicker(QWidget* context, backend::CacheStore* store) {
    const auto& t = profileTexts(context);
    const std::string current = pickerCurrentCode(store);
    std::vector<QWidget*> rows;
    // The system row comes first, ahead of the supported languages in their given order. If the
    // current code matches neither it nor a language tag, no row is checked.
    rows.push_back(new LanguageOption(std::string(kSystemLanguageCode), qs(t.systemDefault()),
                                      current == kSystemLanguageCode, store, nullptr));
    for (const shell::LanguageName& language : shell::supportedLanguageNames()) {
        rows.push_back(new LanguageOption(std::string(language.tag), qs(language.name),
                                          current == language.tag, store, nullptr));
    }
    auto* list = new shell::ScrollColumn(rows);
    list->setObjectName(QStringLiteral("language-picker"));
    list->setMinimumHeight(px(scaleLength(360)));
    shell::SheetAction close;
    close.label = qs(t.close());
    close.primary = true;
    // The close action can be held longer than the list lives, so it captures a guarded pointer
    // and does nothing once the list is gone.
    QPointer<QWidget> listGuard(list);
    close.onPressed = [listGuard] {
        if (listGuard)
            shell::closeSheet(listGuard);
    };
    co_await shell::showTitledSheet(list, context, close, QStringLiteral("language"),
                                    qs(t.selectLanguage()));
}

} // namespace corvalin::account
