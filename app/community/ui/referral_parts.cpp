/*
 * Makes the labels, chips, circles, cards and text widgets that the referral tabs are assembled
 * from. Colours are mostly passed as functions of the theme and evaluated when something is
 * painted or tinted, so a widget need not be rebuilt when the theme changes. The factory functions
 * give their widgets to the parent passed in, and a ThemedBox tints the labels placed inside it.
 * WrappedText and ProgressStrip paint themselves and follow the theme directly.
 */
#include "community/ui/referral_parts.h"

#include "community/referral_palette.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalin::community {

using shop::px;

const texts::AppLocalizations& referralTexts(const QObject* place) {
    return shop::shopTexts(place);
}

QString qtext(std::string_view text) {
    return shop::qs(text);
}

QString moneyText(double cents) {
    return qtext(shop::ProductHelper::formatPrice(cents));
}

// The opacity is captured by value, while the text colour is looked up each time the returned
// function is called, so the result can outlive this call and suits either brightness.
ColourOf onSurfaceAt(double opacity) {
    return
        [opacity](const shell::ThemeColors& c) { return shell::withOpacity(c.onSurface, opacity); };
}

QLabel* fixedColourLabel(const QString& text, QColor colour, double fontSize, int weight,
                         QWidget* parent) {
    auto* label = shop::plainLabel(text, parent, fontSize, weight);
    // The label's own palette is copied and just its text role replaced, which leaves its other
    // roles as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* themedLabel(ThemedBox* box, const QString& text, ColourOf colour, double fontSize,
                    int weight, QWidget* parent) {
    auto* label = shop::plainLabel(text, parent, fontSize, weight);
    // The box, not the label, holds the colour function, so the label should live inside that box.
    box->tint(label, std::move(colour));
    return label;
}

QColor readableOn(const shell::ThemeColors& colors, QColor colour) {
    return colors.brightness == shell::Brightness::dark ? shell::mixColors(colour, Qt::white, 0.4)
                                                        : colour;
}

QWidget* tintedCircle(const QString& content, bool isIcon, QColor colour, double diameter,
                      QWidget* parent) {
    // The radius is half the scaled side, which makes the rounded square a circle. Font sizes
    // below are derived from the unscaled diameter.
    const double radius = shell::scaleLength(diameter) / 2;
    ThemedBox::Look look;
    look.fill = [colour](const shell::ThemeColors&) { return shell::withOpacity(colour, 0.1); };
    look.radii = {radius, radius, radius, radius};
    auto* circle = new ThemedBox(look, parent);
    const int side = px(shell::scaleLength(diameter));
    circle->setFixedSize(side, side);
    auto* layout = new QHBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    // An icon takes half the diameter and a text 0.32 of it, but never less than 11. A diameter of
    // 40 gives an icon of 20 or a text of 12.8; a diameter of 30 would give 9.6, so the text is
    // set at 11.
    QLabel* inner = isIcon
                        ? shop::iconLabel(content, circle, diameter * 0.5)
                        : shop::plainLabel(content, circle, std::max(11.0, diameter * 0.32), 700);
    inner->setObjectName("circle-content");
    inner->setAlignment(Qt::AlignCenter);
    circle->tint(inner, [colour](const shell::ThemeColors& c) { return readableOn(c, colour); });
    layout->addWidget(inner);
    return circle;
}

QWidget* chipLabel(const QString& text, QColor textColour, QColor fill, double radius,
                   double fontSize, QWidget* parent) {
    ThemedBox::Look look;
    look.fill = [fill](const shell::ThemeColors&) { return fill; };
    const double r = shell::scaleLength(radius);
    look.radii = {r, r, r, r};
    auto* chip = new ThemedBox(look, parent);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(px(shell::scaleLength(10)), px(shell::scaleLength(4)),
                               px(shell::scaleLength(10)), px(shell::scaleLength(4)));
    auto* label = shop::plainLabel(text, chip, fontSize, 700);
    chip->tint(label,
               [textColour](const shell::ThemeColors& c) { return readableOn(c, textColour); });
    layout->addWidget(label);
    // Maximum keeps the chip from growing wider than its text and margins when a layout has room
    // to spare.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

ThemedBox* referralCard(QWidget* parent, ColourOf border, double borderWidth) {
    ThemedBox::Look look;
    look.fill = [](const shell::ThemeColors& c) { return c.surface; };
    // An empty border function selects the default one. The card comes back with an empty vertical
    // layout already installed, so callers add their parts to that layout rather than setting
    // another.
    look.border = border ? std::move(border) : ColourOf([](const shell::ThemeColors& c) {
        return shell::withOpacity(c.primary, 0.1);
    });
    look.borderWidth = borderWidth;
    const double r = shell::scaleLength(16);
    look.radii = {r, r, r, r};
    auto* card = new ThemedBox(look, parent);
    auto* layout = new QVBoxLayout(card);
    const int pad = px(shell::scaleLength(16));
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(px(shell::scaleLength(12)));
    return card;
}

QColor referralInk(const shell::ThemeColors& colors) {
    return shop::argb(colors.brightness == shell::Brightness::dark ? referralLevelColor(4)
                                                                   : kBrandDeepGreen);
}

// A line limit below 1 is raised to 1, because linesFor compares against the limit minus one and
// would otherwise never reach its eliding branch.
WrappedText::WrappedText(const QString& text, const QFont& font, ColourOf colour, int maxLines,
                         QWidget* parent)
    : QWidget(parent), text_(text), colour_(std::move(colour)), maxLines_(std::max(1, maxLines)) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and the height would not follow the
    // number of wrapped lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    shell::followTheme(this);
}

QStringList WrappedText::linesFor(int width) const {
    const QFontMetrics metrics(font());
    QStringList lines;
    QString rest = text_;
    while (!rest.isEmpty()) {
        // The last permitted line takes the whole remainder and elides it if it is too wide. With
        // a limit of 2 and room for four characters, "abcdefghij" gives "abcd" and then the start
        // of "efghij" with an ellipsis.
        if (static_cast<int>(lines.size()) == maxLines_ - 1) {
            lines << metrics.elidedText(rest, Qt::ElideRight, std::max(1, width));
            break;
        }
        // At least one character is taken even when none fits, so the remainder shrinks on each
        // pass and the loop ends at a width of zero too.
        int taken = 1;
        while (taken < rest.size() && metrics.horizontalAdvance(rest.left(taken + 1)) <= width)
            ++taken;
        lines << rest.left(taken);
        rest = rest.mid(taken);
    }
    return lines;
}

int WrappedText::heightForWidth(int width) const {
    // An empty text yields no lines but still claims the height of one.
    const int lines = std::max<int>(1, static_cast<int>(linesFor(width).size()));
    return QFontMetrics(font()).lineSpacing() * lines;
}

QSize WrappedText::sizeHint() const {
    // The preferred width is that of the unbroken text, so the hint normally comes to a single
    // line; narrower layouts get their height from heightForWidth.
    const int width = QFontMetrics(font()).horizontalAdvance(text_);
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const {
    return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).lineSpacing()};
}

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(colour_(shell::themeOf(this).colors()));
    const QFontMetrics metrics(font());
    // drawText places the baseline at y, so the first line starts one ascent down. The lines come
    // from the same function that computed the height, which keeps measuring and painting in step.
    int y = metrics.ascent();
    for (const QString& line : linesFor(width())) {
        p.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

ProgressStrip::ProgressStrip(double fraction, ColourOf track, ColourOf bar, QWidget* parent)
    : QWidget(parent), fraction_(fraction), track_(std::move(track)), bar_(std::move(bar)) {
    setFixedHeight(px(shell::scaleLength(8)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    shell::followTheme(this);
}

QSize ProgressStrip::sizeHint() const {
    return {px(shell::scaleLength(120)), px(shell::scaleLength(8))};
}

void ProgressStrip::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = shell::scaleLength(4);
    const QRectF box(rect());
    p.setBrush(track_(colors));
    p.drawRoundedRect(box, r, r);
    // Nothing is drawn over the track for a fraction of zero or less. At 0.25 a strip 200 wide
    // gets a bar of 50, with the same corner radius as the track.
    if (fraction_ > 0) {
        p.setBrush(bar_(colors));
        p.drawRoundedRect(QRectF(box.x(), box.y(), box.width() * fraction_, box.height()), r, r);
    }
}

} // namespace corvalin::community
