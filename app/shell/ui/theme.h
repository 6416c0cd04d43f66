#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>

class QVariantAnimation;
class QWidget;

namespace corvalin::shell {

enum class Brightness { light, dark };

// Every colour of one brightness. The key colours (primary ... on surface) are the brand's;
// the rest are derived so that text, borders and fills stay readable on both surfaces.
struct ThemeColors {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;     // behind pages
    QColor surfaceVariant; // cards, filled inputs, info boxes
    QColor mutedText;      // secondary texts, idle navigation
    QColor outline;        // thin borders (primary-tinted)
    QColor divider;
    QColor barrier;       // behind modal dialogs
    QColor dialogSurface; // the sign-in prompt's card: white / #1A1A1A
    QColor navigationBar; // the narrow layout's bottom bar
    QColor success;
    QColor warning;
    QColor shadow;
    // A filled control that cannot be used: its fill and its label, kept readable (a faded
    // brand colour under a faded label is not).
    QColor disabledFill;
    QColor onDisabledFill;
    // Behind marks that keep their owners' colours (card schemes): none on the light surface,
    // a pale plate on the dark one, where a dark blue mark would vanish.
    QColor brandPlate;
};

ThemeColors lightThemeColors();
ThemeColors darkThemeColors();
// Each channel of each colour moved `t` (0..1) of the way from `from` to `to`; the brightness
// switches at the half.
ThemeColors blendThemeColors(const ThemeColors& from, const ThemeColors& to, double t);
// The contrast ratio of two opaque colours as the accessibility guidelines define it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// A brand's colour used as ink on the surface: kept as it is on light surfaces; on dark ones
// a colour too dark to read (under 3:1 against the surface) becomes a lighter tone of itself.
QColor legibleOnSurface(QColor ink, const ThemeColors& colors);

// Corner radii shared by both brightnesses.
struct ThemeRadii {
    double button = 12;
    double input = 16;
    double card = 16;
    double dialog = 24;
    double chip = 8;
    double navigationButton = 12;
    double logo = 9.68;
};

// Design font sizes (logical px, before the responsive scaling) and weights.
struct ThemeType {
    double display = 28;
    double title = 22;
    double heading = 18;
    double body = 14;
    double label = 13;
    double small = 12;
    double button = 16;
    int buttonWeight = 700; // bold button labels
};

// A soft drop shadow: blur radius, vertical offset, colour alpha (0..255) over `shadow`.
struct ThemeShadow {
    double blur = 24;
    double offsetY = 8;
    int alpha = 40;
};

// The brand scene's own colours (the landing): the dark scene's background and text, the
// status plate behind the readiness checks and the colour of a check that is ready.
struct SceneColors {
    QColor darkBackground{0x15, 0x1B, 0x20};
    QColor darkText{0xF8, 0xEE, 0xE3};
    QColor statusPlate{0x07, 0x1D, 0x38};
    QColor plateInk{0xFF, 0xFF, 0xFF}; // the plate's border and the waiting checks
    QColor ready{0x35, 0xD0, 0x6F};
};

// The connect area's own colours: the ring's gradients per connection state, the state
// colours, the glow, the label pill, the guest banner and the latency and log tones.
struct ConnectionColors {
    QColor brandBlue{0x12, 0x69, 0xE8};
    QColor deepBlue{0x0B, 0x3D, 0x91};
    QColor paleBlue{0xB8, 0xD9, 0xF7};
    QColor skyBlue{0x55, 0xBD, 0xF6};
    QColor lightSky{0x8D, 0xD6, 0xFF};
    QColor mint{0x8F, 0xE0, 0xB0};
    QColor connectedGreen{0x34, 0xA8, 0x53};
    QColor pillDark{0x06, 0x27, 0x63};
    QColor good{0x4C, 0xAF, 0x50};
    QColor bad{0xF4, 0x43, 0x36};
    QColor logError{0xEF, 0x53, 0x50};
    QColor logWarning{0xFF, 0xA7, 0x26};
    QColor logDebug{0x42, 0xA5, 0xF5};
    QColor logBackgroundLight{0xEE, 0xEE, 0xEE};
    QColor logBackgroundDark{0x00, 0x00, 0x00};
    QColor white{0xFF, 0xFF, 0xFF};
};

// The account deletion page's diagonal backdrop: three stops over black (dark) or white
// (light).
struct DeletionBackdrop {
    QColor dark[3]{QColor(0x1E, 0x0F, 0x0F), QColor(0x2E, 0x1A, 0x1A), QColor(0x3E, 0x2E, 0x2E)};
    QColor light[3]{QColor(0xFF, 0xF5, 0xF5), QColor(0xFF, 0xEB, 0xEE), QColor(0xFF, 0xCD, 0xD2)};
};

// The account pages' own colours: the total spent on the orders page.
struct AccountColors {
    QColor spent{0x38, 0x8E, 0x3C};
};

// The wallet's own colours: the balance card's teal gradient and shadow, the mint of selected
// filters and withdrawal boxes, and the deep pine of their emphasised texts (on light
// surfaces; dark ones use the mint instead).
struct WalletColors {
    QColor teal{0x15, 0x9E, 0x9A};
    QColor deepGreen{0x13, 0x79, 0x5B};
    QColor mint{0x3B, 0xBF, 0xB2};
    QColor pine{0x07, 0x5A, 0x4C};
    QColor onCard{0xFF, 0xFF, 0xFF};
};

// A QR symbol stays dark on light in both brightnesses: scanners expect that contrast.
struct QrColors {
    QColor ink{0x00, 0x00, 0x00};
    QColor paper{0xFF, 0xFF, 0xFF};
};

struct ThemeShapes {
    ThemeRadii radii;
    ThemeType type;
    ThemeShadow softShadow;
    ThemeShadow cardShadow{8, 2, 18};
    SceneColors scene;
    ConnectionColors connection;
    DeletionBackdrop deletion;
    AccountColors account;
    WalletColors wallet;
    QrColors qr;
    double minButtonSize = 48;
    double focusedBorderWidth = 1.5;
    double cardBorderWidth = 1.0;
    int themeChangeMs = 200;
};

// The one theme object of the app: every colour, radius, type size and shadow that widgets
// draw with. The app root makes it; widgets find it with findTheme() and repaint on changed().
// Switching brightness blends the colours over `themeChangeMs` (at once in test mode).
class Theme : public QObject {
    Q_OBJECT

public:
    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    const ThemeColors& colors() const { return current_; }
    const ThemeShapes& shapes() const { return shapes_; }
    Brightness brightness() const { return target_.brightness; }
    bool isDark() const { return brightness() == Brightness::dark; }

    // Moves to the colours of that brightness; `animated` blends over the theme change time.
    void setBrightness(Brightness brightness, bool animated = true);

    // A palette for the toolkit's standard controls, from the current colours.
    QPalette palette() const;
    // The one place style sheets come from, for the few standard controls that need one.
    QString styleSheet() const;

signals:
    void changed();

private:
    ThemeColors current_;
    ThemeColors from_;
    ThemeColors target_;
    ThemeShapes shapes_;
    std::unique_ptr<QVariantAnimation> blend_;
};

// The theme of the nearest app root (or theme owner) above the place; none without one.
Theme* findTheme(const QObject* place);

// The theme above the place, or a process-wide light theme when there is none, so that a part
// shown alone (a test, a snapshot) still paints.
const Theme& themeOf(const QObject* place);

} // namespace corvalin::shell
