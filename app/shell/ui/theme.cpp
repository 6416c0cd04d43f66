/*
 * Keeps the app's current colours and hands them to widgets. setBrightness() chooses the light or
 * dark set as the target, then either jumps to it or blends towards it, emitting changed() after
 * each step. palette() and styleSheet() are snapshots of the current set, so they have to be
 * fetched again after changed(). Widgets reach the theme by walking up their parent chain, with a
 * shared light theme as the last resort. During a blend colors() gives the mixed values, while
 * brightness() already names the target.
 */
#include "shell/ui/theme.h"

#include "platform/test_mode.h"

#include <QPalette>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {
namespace {

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Mixes alpha like the other channels. Adding 0.5 before the cast rounds to the nearest step: from
// 10 to 20 at 0.25 gives 12.5 + 0.5 = 13. The clamp keeps a `t` outside 0..1 from producing an
// invalid channel.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](int x, int y) {
        return std::clamp(static_cast<int>(x + (y - x) * t + 0.5), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()), channel(a.alpha(), b.alpha()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    // Relative luminance of an sRGB colour (0 black .. 1 white).
    const auto luminance = [](const QColor& colour) {
        // Undoes the sRGB gamma, with a straight line for very dark values, because luminance has
        // to be summed from linear light.
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter. White against black
    // gives 1.05 / 0.05 = 21, equal colours give 1. Alpha plays no part.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleOnSurface(QColor ink, const ThemeColors& colors) {
    // Large marks and icons read at 3:1; the hue stays, only the lightness rises.
    constexpr double kLegible = 3.0;
    if (colors.brightness != Brightness::dark || contrastRatio(ink, colors.surface) >= kLegible)
        return ink;
    const int alpha = ink.alpha();
    QColor toned = ink;
    // Starts at the ink's own lightness and stops at the first tone that reads: from 0.30 it tries
    // 0.30, 0.35, 0.40 and so on. If none reaches 3:1, the last and lightest tone tried is kept.
    for (double lightness = ink.lightnessF(); lightness < 0.95; lightness += 0.05) {
        // Greys report a hue of -1, which is raised to 0; their saturation is 0, so the result
        // stays grey.
        toned = QColor::fromHslF(std::max(0.0f, ink.hslHueF()), ink.hslSaturationF(),
                                 static_cast<float>(std::min(lightness, 0.95)));
        if (contrastRatio(toned, colors.surface) >= kLegible)
            break;
    }
    // fromHslF() returns an opaque colour, so the ink's own alpha is put back.
    toned.setAlpha(alpha);
    return toned;
}

ThemeColors lightThemeColors() {
    ThemeColors c;
    c.brightness = Brightness::light;
    c.primary = QColor(0x12, 0x69, 0xE8);
    c.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    c.primaryContainer = QColor(0xD8, 0xE9, 0xFF);
    c.onPrimaryContainer = QColor(0x0A, 0x2F, 0x6B);
    c.secondary = QColor(0x55, 0xBD, 0xF6);
    c.error = QColor(0xC8, 0x3B, 0x43);
    c.onError = QColor(0xFF, 0xFF, 0xFF);
    c.surface = QColor(0xFD, 0xFE, 0xFF);
    c.onSurface = QColor(0x10, 0x2A, 0x55);
    c.background = QColor(0xF3, 0xF7, 0xFD);
    c.surfaceVariant = QColor(0xEC, 0xF2, 0xFB);
    c.mutedText = QColor(0x5B, 0x6B, 0x86);
    // Derived from primary, which must be set first. 0x29 is 41 of 255, about 16% opaque.
    c.outline = withAlpha(c.primary, 0x29);
    c.divider = QColor(0xDD, 0xE5, 0xF0);
    c.barrier = QColor(0, 0, 0, 221);
    c.dialogSurface = QColor(0xFF, 0xFF, 0xFF);
    c.navigationBar = QColor(0xFF, 0xFF, 0xFF);
    c.success = QColor(0x1E, 0x9E, 0x5A);
    c.warning = QColor(0xE0, 0x8A, 0x00);
    c.shadow = QColor(0x10, 0x2A, 0x55);
    c.disabledFill = QColor(0xDD, 0xE5, 0xF0);
    c.onDisabledFill = QColor(0x4F, 0x5E, 0x78);
    // Invisible, yet white rather than black underneath, so a blend to the dark theme fades a pale
    // plate in: halfway its red is 250 and its alpha 128.
    c.brandPlate = QColor(0xFF, 0xFF, 0xFF, 0);
    return c;
}

ThemeColors darkThemeColors() {
    ThemeColors c;
    c.brightness = Brightness::dark;
    c.primary = QColor(0x70, 0xB7, 0xFF);
    c.onPrimary = QColor(0x00, 0x2B, 0x60);
    c.primaryContainer = QColor(0x16, 0x4F, 0x9F);
    c.onPrimaryContainer = QColor(0xD8, 0xE9, 0xFF);
    c.secondary = QColor(0x8F, 0xD3, 0xFF);
    c.error = QColor(0xFF, 0xB4, 0xAB);
    c.onError = QColor(0x69, 0x00, 0x05);
    c.surface = QColor(0x0E, 0x23, 0x48);
    c.onSurface = QColor(0xEA, 0xF2, 0xFF);
    c.background = QColor(0x08, 0x18, 0x35);
    c.surfaceVariant = QColor(0x17, 0x30, 0x5A);
    c.mutedText = QColor(0xA9, 0xB8, 0xD3);
    // A little stronger than on the light theme: 0x33 is 51 of 255, or 20%.
    c.outline = withAlpha(c.primary, 0x33);
    c.divider = QColor(0x24, 0x3C, 0x66);
    c.barrier = QColor(0, 0, 0, 221);
    c.dialogSurface = QColor(0x1A, 0x1A, 0x1A);
    c.navigationBar = QColor(0x0B, 0x1D, 0x3D);
    c.success = QColor(0x5C, 0xD6, 0x8E);
    c.warning = QColor(0xFF, 0xC1, 0x4D);
    c.shadow = QColor(0, 0, 0);
    c.disabledFill = QColor(0x24, 0x3C, 0x66);
    c.onDisabledFill = QColor(0xA9, 0xB8, 0xD3);
    c.brandPlate = QColor(0xF4, 0xF7, 0xFC);
    return c;
}

ThemeColors blendThemeColors(const ThemeColors& from, const ThemeColors& to, double t) {
    ThemeColors c;
    c.brightness = t < 0.5 ? from.brightness : to.brightness;
    const auto blend = [&](QColor ThemeColors::*member) {
        c.*member = mix(from.*member, to.*member, t);
    };
    // A colour added to ThemeColors must be listed here too; one left out would be an invalid
    // QColor in each blended set.
    for (QColor ThemeColors::*member :
         {&ThemeColors::primary,          &ThemeColors::onPrimary,
          &ThemeColors::primaryContainer, &ThemeColors::onPrimaryContainer,
          &ThemeColors::secondary,        &ThemeColors::error,
          &ThemeColors::onError,          &ThemeColors::surface,
          &ThemeColors::onSurface,        &ThemeColors::background,
          &ThemeColors::surfaceVariant,   &ThemeColors::mutedText,
          &ThemeColors::outline,          &ThemeColors::divider,
          &ThemeColors::barrier,          &ThemeColors::dialogSurface,
          &ThemeColors::navigationBar,    &ThemeColors::success,
          &ThemeColors::warning,          &ThemeColors::shadow,
          &ThemeColors::disabledFill,     &ThemeColors::onDisabledFill,
          &ThemeColors::brandPlate}) {
        blend(member);
    }
    return c;
}

// All three sets start equal and light, so asking a new theme for light does nothing and emits
// nothing. current_ is declared first, which lets the other two copy it.
Theme::Theme(QObject* parent)
    : QObject(parent), current_(lightThemeColors()), from_(current_), target_(current_) {}

// Defined here because the header only forward-declares QVariantAnimation, and unique_ptr needs
// the complete type to delete it.
Theme::~Theme() = default;

void Theme::setBrightness(Brightness brightness, bool animated) {
    // Compared with the target, not with the colours shown: repeating a request during its blend
    // does not restart it, while the opposite request turns it round.
    if (brightness == target_.brightness) {
        return;
    }
    // Starts from what is on screen now, so a change in the middle of a blend shows no jump.
    from_ = current_;
    target_ = brightness == Brightness::dark ? darkThemeColors() : lightThemeColors();
    if (blend_) {
        // A running blend has to end first, or its next step would overwrite the colours set
        // below. Stopping it midway does not emit finished().
        blend_->stop();
    }
    if (!animated || platform::animationsOff() || shapes_.themeChangeMs <= 0) {
        current_ = target_;
        emit changed();
        return;
    }
    // Made at the first animated change and then reused, so the signals are connected only once.
    // The lambdas read from_ and target_ when they run and so serve later changes too.
    if (!blend_) {
        blend_ = std::make_unique<QVariantAnimation>();
        blend_->setStartValue(0.0);
        blend_->setEndValue(1.0);
        QObject::connect(blend_.get(), &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) {
                             // The value runs evenly from 0 to 1: with 200 ms, the colours are a
                             // quarter of the way after 50 ms.
                             current_ = blendThemeColors(from_, target_, value.toDouble());
                             emit changed();
                         });
        QObject::connect(blend_.get(), &QVariantAnimation::finished, this, [this] {
            // Ends on the exact target set, whatever the last step rounded to.
            current_ = target_;
            emit changed();
        });
    }
    blend_->setDuration(shapes_.themeChangeMs);
    blend_->start();
}

QPalette Theme::palette() const {
    const ThemeColors& c = current_;
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceVariant);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.mutedText);
    p.setColor(QPalette::Button, c.surfaceVariant);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::Mid, c.divider);
    // These must follow the general calls: setColor() without a group writes all groups and would
    // replace the disabled colours.
    p.setColor(QPalette::Disabled, QPalette::Text, c.mutedText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.mutedText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.mutedText);
    return p;
}

QString Theme::styleSheet() const {
    const ThemeColors& c = current_;
    const ThemeRadii& r = shapes_.radii;
    // The first arg() fills %1 to %4 together, and each later one fills the lowest marker left, so
    // their order has to match %5, %6 and %7. HexArgb names carry the alpha.
    return QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; }"
                          "QLineEdit, QTextEdit, QPlainTextEdit { background: %4; color: %1;"
                          " border: 1px solid transparent; border-radius: %5px; padding: 10px; }"
                          "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus {"
                          " border: %6px solid %7; }"
                          "QScrollBar:vertical { width: 6px; background: transparent; }"
                          "QScrollBar::handle:vertical { background: %3; border-radius: 3px; }")
        .arg(c.onSurface.name(QColor::HexArgb), c.surface.name(QColor::HexArgb),
             c.divider.name(QColor::HexArgb), c.surfaceVariant.name(QColor::HexArgb))
        .arg(r.input)
        .arg(shapes_.focusedBorderWidth)
        .arg(c.primary.name(QColor::HexArgb));
}

Theme* findTheme(const QObject* place) {
    for (const QObject* node = place; node != nullptr; node = node->parent()) {
        if (auto* theme = qobject_cast<Theme*>(const_cast<QObject*>(node))) {
            return theme;
        }
        // A theme is usually a child of a node on the way up, not an ancestor itself, so each
        // node's children are searched. Only direct children count; a deeper search could pick a
        // theme from an unrelated branch. The nearest match wins, and a null place gives null.
        if (auto* theme = node->findChild<Theme*>(QString(), Qt::FindDirectChildrenOnly)) {
            return theme;
        }
    }
    return nullptr;
}

const Theme& themeOf(const QObject* place) {
    if (const Theme* theme = findTheme(place)) {
        return *theme;
    }
    // Made at the first lookup that finds no theme, then shared by all such lookups. Callers get
    // it as const, so they cannot switch it away from light.
    static Theme* const fallback = new Theme(); // lives as long as the process
    return *fallback;
}

} // namespace corvalin::shell
