/*
 * Builds cards and text rows from Qt layouts and labels, and paints the surfaces, rules and
 * accents behind them. The constructors fix the structure, margins and fonts, while the paint
 * handlers fetch the theme's colours and pass them to the child labels through their palettes.
 * Lengths used in both places, such as a header's one-pixel gap or a card's bottom inset, have to
 * be changed together. A card with a tap callback also gets a ripple and acts on the mouse
 * release.
 */
#include "shell/ui/cards.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/ink_ripple.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace corvalin::shell {

namespace {
int px(double value) {
    return static_cast<int>(std::lround(value));
}

// Changes one role in a copy of the widget's palette, leaving its other colours as they were. The
// paint handlers call this, so labels take the colours of the theme in force at that paint.
void setTextColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Plain text is forced because QLabel otherwise guesses the format, and a caller's text such as
// "<b>5</b>" would lose its tags and turn bold.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

SectionCard::SectionCard(const QString& title, const std::vector<QWidget*>& children,
                         const QString& icon, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("section-card"));
    updateResponsiveMetrics(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    const auto pad = ResponsiveMetrics::scaledPaddingOnly(16, 16, 16, 12);
    row->setContentsMargins(px(pad.left), px(pad.top), px(pad.right), px(pad.bottom));
    row->setSpacing(px(scaleLength(8)));
    // Without an icon name no label is made and icon_ stays null, which paintEvent checks for. The
    // title then starts at the header's left padding.
    if (!icon.isEmpty()) {
        icon_ = new QLabel(icon, header_);
        icon_->setFont(materialIconFont(scaleIconSize(18)));
        row->addWidget(icon_);
    }
    title_ = plainLabel(title, header_);
    title_->setObjectName(QStringLiteral("section-card-title"));
    title_->setFont(sizedFont(this, scaleFontSize(16), 600));
    row->addWidget(title_, 1);
    column->addWidget(header_);
    // paintEvent draws its line into this gap. Without it, the line would run under the top of the
    // body.
    column->addSpacing(1); // the rule
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    const int all = px(scaleLength(16));
    bodyColumn->setContentsMargins(all, all, all, all);
    // Adding a child to the layout makes the body its parent, so the card owns the children from
    // here on. They are stacked in the order given.
    for (QWidget* child : children)
        bodyColumn->addWidget(child);
    column->addWidget(body);
    followTheme(this);
}

void SectionCard::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    if (icon_ != nullptr)
        setTextColour(icon_, colors.primary);
    setTextColour(title_, colors.primary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(16);
    // A pen one pixel wide is centred on its path, so the half-pixel inset puts the whole stroke
    // inside the widget: for a width of 300 the path runs from 0.5 to 299.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(colors.surface);
    p.setPen(QPen(withOpacity(colors.outline, 0.1), 1));
    p.drawRoundedRect(box, r, r);
    // QRect's bottom() is the last row inside the rectangle, so the next one is the gap left in
    // the constructor. A header 46 high ends at row 45 and the line goes on row 46.
    p.fillRect(QRectF(0, header_->geometry().bottom() + 1, width(), 1),
               withOpacity(colors.outline, 0.1));
}

// A given view takes the place of the value text, which is then ignored, and value_ stays null.
// The row becomes the view's parent and so its owner.
InfoRow::InfoRow(const QString& label, const QString& value, QWidget* valueView, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("info-row"));
    updateResponsiveMetrics(this);
    auto* row = new QHBoxLayout(this);
    // The bottom margin is what separates rows stacked in a card.
    row->setContentsMargins(0, 0, 0, px(scaleLength(8)));
    row->setSpacing(px(scaleLength(16)));
    label_ = plainLabel(label, this);
    label_->setObjectName(QStringLiteral("info-row-label"));
    label_->setWordWrap(true);
    // The stretch factors share out the width left after the spacing: at scale 1 a row 316 wide
    // has 300 to give, 120 for the label and 180 for the value, as far as their minimum sizes
    // allow.
    row->addWidget(label_, 2);
    if (valueView != nullptr) {
        valueView->setParent(this);
        row->addWidget(valueView, 3);
    } else {
        value_ = plainLabel(value, this);
        value_->setObjectName(QStringLiteral("info-row-value"));
        value_->setWordWrap(true);
        // Trailing alignment follows the layout direction: the right edge left to right, the left
        // edge right to left.
        value_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        value_->setFont(sizedFont(this, ResponsiveMetrics::bodyFontSize(), 500));
        row->addWidget(value_, 3);
    }
    followTheme(this);
}

// Draws nothing itself and just colours the labels. A view passed in by the caller keeps its own
// colours.
void InfoRow::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    setTextColour(label_, colors.mutedText);
    if (value_ != nullptr)
        setTextColour(value_, colors.onSurface);
}

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("section-header"));
    updateResponsiveMetrics(this);
    auto* row = new QHBoxLayout(this);
    // Room for the painted bar, 4 wide, and a gap of 8 before the title. The bar is no layout
    // item, so its width must match the one in paintEvent.
    row->setContentsMargins(px(scaleLength(4) + scaleLength(8)), 0, 0, 0);
    title_ = plainLabel(title, this);
    title_->setObjectName(QStringLiteral("section-header-title"));
    QFont font = sizedFont(this, scaleFontSize(16), 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
    title_->setFont(font);
    row->addWidget(title_, 1);
    // Keeps the widget at least as tall as the bar, which would otherwise be cut off beside a
    // smaller title.
    setMinimumHeight(px(scaleLength(18)));
    followTheme(this);
}

void SectionHeader::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    setTextColour(title_, colors.onSurface);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = scaleLength(4);
    const double h = scaleLength(18);
    // The bar sits at the reading start: the left edge, or the right one right to left.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    const QRectF bar(x, (height() - h) / 2, w, h);
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0, colors.secondary);
    fill.setColorAt(1, colors.primary);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(bar, w / 2, w / 2);
}

SurfaceCard::SurfaceCard(QWidget* child, std::function<void()> onTap, int margin, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), margin_(margin) {
    setObjectName(QStringLiteral("surface-card"));
    updateResponsiveMetrics(this);
    auto* layout = new QVBoxLayout(this);
    const int pad = px(scaleLength(16));
    // The extra 4 at the bottom matches the strip that the card's outline leaves free for its
    // shadow. At scale 1 with a margin of 8, the child is inset by 24 and by 28 below, which is 16
    // inside the card on every side.
    layout->setContentsMargins(margin + pad, margin + pad, margin + pad,
                               margin + pad + px(scaleLength(4)));
    layout->addWidget(child);
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        // The ripple receives a function rather than a finished path, so the outline can be worked
        // out from the widget's current size.
        new InkRipple(this, [this] { return cardOutline(); });
    }
    followTheme(this);
}

QPainterPath SurfaceCard::cardOutline() const {
    const double r = scaleLength(12);
    QPainterPath outline;
    // The same box as in paintEvent, without the half-pixel inset for the stroke. If the two drift
    // apart, the ripple no longer fits the visible card.
    outline.addRoundedRect(
        QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_ - scaleLength(4)), r, r);
    return outline;
}

void SurfaceCard::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(12);
    const QRectF box = QRectF(rect())
                           .adjusted(margin_, margin_, -margin_, -margin_ - scaleLength(4))
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted before the surface, which then covers the part of the shadow under the card.
    paintSoftShadow(p, box, r, withOpacity(colors.primary, 0.055), scaleLength(14), scaleLength(4));
    p.setBrush(colors.surface);
    p.setPen(QPen(withOpacity(colors.primary, 0.14), 1));
    p.drawRoundedRect(box, r, r);
}

void SurfaceCard::mouseReleaseEvent(QMouseEvent* event) {
    // Acting on release lets the user cancel by sliding off before letting go. The test covers the
    // whole widget, including the margin around the outline.
    if (onTap_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        onTap_();
        // The base handler is skipped because it ignores the event, which would pass the same tap
        // on to the parent widget.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvalin::shell
