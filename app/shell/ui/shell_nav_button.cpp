/*
 * Draws a checkable-looking navigation button in one of two styles: a pill with the icon beside
 * the label, or a bar entry with the icon above it. The style is passed at construction and
 * selects the size hints and the paint routine. The current flag decides fills, text colours and
 * font weight, and the theme is looked up at each paint, so colours are not stored here.
 */
#include "shell/ui/shell_nav_button.h"

#include "shell/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvalin::shell {
namespace {

// The header values serve both sizeHint() and paintHeaderPill(). They have to stay shared, or the
// preferred width would no longer match the room that painting leaves for the label.
constexpr double kHeaderIconSize = 20;
constexpr double kHeaderIconGap = 9;
constexpr double kHeaderLabelSize = 13;
constexpr double kHeaderPadding = 14;
constexpr double kBarIconSize = 24;
constexpr double kBarLabelSize = 12;

} // namespace

QFont shellIconFont(double pixelSize) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
    // Without merging, Qt does not borrow glyphs from another font when this one lacks them.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

ShellNavButton::ShellNavButton(Style style, QString iconName, QWidget* parent)
    : QAbstractButton(parent), style_(style), iconName_(std::move(iconName)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ShellNavButton::setCurrent(bool current) {
    // Setting the same state again costs no repaint. Other buttons are not touched, so the caller
    // has to clear the one that was current before.
    if (current_ != current) {
        current_ = current;
        setAccessibleDescription(current ? QStringLiteral("selected") : QString());
        update();
    }
}

QSize ShellNavButton::sizeHint() const {
    if (style_ == Style::barDestination) {
        return {96, 68};
    }
    QFont label = font();
    label.setPixelSize(static_cast<int>(kHeaderLabelSize));
    const double textWidth = QFontMetricsF(label).horizontalAdvance(text());
    // Padding, icon and gap take 57 pixels, so a label 60 wide asks for 117 by 44.
    return {static_cast<int>(kHeaderPadding * 2 + kHeaderIconSize + kHeaderIconGap + textWidth),
            44};
}

QSize ShellNavButton::minimumSizeHint() const {
    return style_ == Style::barDestination ? QSize(48, 56) : QSize(48, 44);
}

void ShellNavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (style_ == Style::headerPill) {
        paintHeaderPill(painter);
    } else {
        paintBarDestination(painter);
    }
}

void ShellNavButton::paintHeaderPill(QPainter& painter) {
    const Theme& theme = themeOf(this);
    const ThemeColors& colors = theme.colors();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (current_) {
        QPainterPath pill;
        pill.addRoundedRect(box, theme.shapes().radii.navigationButton,
                            theme.shapes().radii.navigationButton);
        painter.fillPath(pill, colors.primary);
    } else if (underMouse()) {
        QPainterPath pill;
        pill.addRoundedRect(box, theme.shapes().radii.navigationButton,
                            theme.shapes().radii.navigationButton);
        QColor hover = colors.primary;
        // An alpha of 24 out of 255 leaves the hover fill at about 9 percent of the primary
        // colour.
        hover.setAlpha(24);
        painter.fillPath(pill, hover);
    }
    const QColor ink = current_ ? colors.onPrimary : colors.mutedText;

    // The label shrinks to fit the room the icon leaves.
    QFont label = font();
    label.setPixelSize(static_cast<int>(kHeaderLabelSize));
    label.setWeight(current_ ? QFont::DemiBold : QFont::Medium);
    const double room =
        std::max(0.0, width() - kHeaderPadding * 2 - kHeaderIconSize - kHeaderIconGap);
    double textWidth = QFontMetricsF(label).horizontalAdvance(text());
    if (textWidth > room && textWidth > 0) {
        label.setPointSizeF(0); // keep pixel sizing below
        // Shrinks in proportion: a label 80 wide in a room of 60 goes from 13 to 9 pixels, since
        // 9.75 is cut down. It stops at 7, so a long text can still be too wide; the width is
        // measured again and capped at `room` below.
        label.setPixelSize(std::max(7, static_cast<int>(kHeaderLabelSize * room / textWidth)));
        textWidth = QFontMetricsF(label).horizontalAdvance(text());
    }
    const double contentWidth = kHeaderIconSize + kHeaderIconGap + std::min(textWidth, room);
    // Icon, gap and label are centred as one group. At width 117 with a label of 60 the group is
    // 89 wide and starts at 14, with the label at 43. Right to left mirrors this: the label starts
    // at 14 and the icon at 83.
    const double startX = (width() - contentWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconBox(rtl ? width() - startX - kHeaderIconSize : startX,
                         (height() - kHeaderIconSize) / 2, kHeaderIconSize, kHeaderIconSize);
    const QRectF textBox(rtl ? startX : startX + kHeaderIconSize + kHeaderIconGap, 0,
                         std::min(textWidth, room) + 1, height());

    painter.setPen(ink);
    painter.setFont(shellIconFont(kHeaderIconSize));
    painter.drawText(iconBox, Qt::AlignCenter, iconName_);
    painter.setFont(label);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
}

void ShellNavButton::paintBarDestination(QPainter& painter) {
    const Theme& theme = themeOf(this);
    const ThemeColors& colors = theme.colors();
    const double indicatorWidth = 56;
    const double indicatorHeight = 30;
    // The icon is centred in this box whether or not the pill is filled, so it does not move when
    // the selection changes.
    const QRectF indicator((width() - indicatorWidth) / 2, 8, indicatorWidth, indicatorHeight);
    if (current_) {
        QPainterPath pill;
        pill.addRoundedRect(indicator, indicatorHeight / 2, indicatorHeight / 2);
        painter.fillPath(pill, colors.primaryContainer);
    }
    painter.setPen(current_ ? colors.onPrimaryContainer : colors.mutedText);
    painter.setFont(shellIconFont(kBarIconSize));
    painter.drawText(indicator, Qt::AlignCenter, iconName_);

    QFont label = font();
    label.setPixelSize(static_cast<int>(kBarLabelSize));
    label.setWeight(current_ ? QFont::Bold : QFont::Medium);
    painter.setFont(label);
    painter.setPen(current_ ? colors.onSurface : colors.mutedText);
    // The indicator ends at 38, so at height 68 the label box runs from 42 to 66. Unlike the
    // header label this one keeps its size and is cut with an ellipsis, measured in the same font
    // and weight it is drawn with.
    const QRectF textBox(2, indicator.bottom() + 4, width() - 4, height() - indicator.bottom() - 6);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetricsF(label).elidedText(text(), Qt::ElideRight, textBox.width()));
}

} // namespace corvalin::shell
