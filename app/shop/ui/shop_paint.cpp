#include "shop/ui/shop_paint.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/layout_side_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace corvalin::shop {

int px(double value) {
    return static_cast<int>(std::lround(value));
}

QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

QLabel* plainLabel(const QString& text, QWidget* parent, double fontSize, int weight) {
    return asPlainLabel(new QLabel(parent), text, fontSize, weight);
}

QLabel* asPlainLabel(QLabel* label, const QString& text, double fontSize, int weight) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(shell::sizedFont(label, shell::scaleFontSize(fontSize), weight));
    shell::alignToLayoutSide(label); // a Latin name in a right-to-left page starts at its side
    return label;
}

QLabel* iconLabel(const QString& name, QWidget* parent, double size) {
    auto* label = new QLabel(name, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(shell::materialIconFont(shell::scaleIconSize(size)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

ThemedBox::ThemedBox(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
    shell::followTheme(this);
}

void ThemedBox::tint(QWidget* widget, ColourOf colour) {
    tints_.emplace_back(widget, std::move(colour));
}

void ThemedBox::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ThemedBox::setLook(Look look) {
    look_ = std::move(look);
    update();
}

void ThemedBox::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    for (auto& [widget, colour] : tints_) {
        QPalette palette = widget->palette();
        const QColor wanted = colour(colors);
        if (palette.color(QPalette::WindowText) != wanted) {
            palette.setColor(QPalette::WindowText, wanted);
            widget->setPalette(palette);
        }
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = look_.border ? look_.borderWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = shell::roundedPath(box, look_.radii);
    const auto shade = [&](QColor colour) {
        return look_.backdrop ? shell::blendOver(colour, 1.0, look_.backdrop(colors)) : colour;
    };
    if (look_.brush)
        p.fillPath(path, look_.brush(colors, box));
    else if (look_.fill)
        p.fillPath(path, shade(look_.fill(colors)));
    if (look_.border) {
        p.setPen(QPen(shade(look_.border(colors)), look_.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

void ThemedBox::mouseReleaseEvent(QMouseEvent* event) {
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onTap_();
    else
        QWidget::mouseReleaseEvent(event);
}

ThemedBox* iconDisc(const QString& icon, double side, double iconSize, ColourOf fill, ColourOf ink,
                    QWidget* parent) {
    const double scaled = shell::scaleLength(side);
    const double r = scaled / 2;
    auto* disc = new ThemedBox({std::move(fill), {}, {}, 1, {r, r, r, r}}, parent);
    disc->setFixedSize(px(scaled), px(scaled));
    auto* layout = new QVBoxLayout(disc);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = iconLabel(icon, disc, iconSize);
    glyph->setObjectName("icon-disc-glyph");
    disc->tint(glyph, std::move(ink));
    layout->addWidget(glyph);
    return disc;
}

ShopButton::ShopButton(const QString& label, const QString& icon, Style style, ColourOf accent,
                       std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), style_(style), accent_(std::move(accent)) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    shell::followTheme(this);
}

QSize ShopButton::sizeHint() const {
    const QFont font = shell::sizedFont(this, shell::scaleFontSize(fontSize_), 600);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int iconWidth = icon_.isEmpty() ? 0 : px(shell::scaleIconSize(18) + 8);
    return {textWidth + iconWidth + px(shell::scaleLength(32)), px(shell::scaleLength(height_))};
}

QSize ShopButton::minimumSizeHint() const {
    return {px(shell::scaleLength(48)), sizeHint().height()};
}

void ShopButton::setBackdrop(ColourOf backdrop) {
    backdrop_ = std::move(backdrop);
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(backdrop_));
}

void ShopButton::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    const QColor accent = accent_ ? accent_(colors) : colors.primary;
    QPainter p(this);
    if (backdrop_)
        p.fillRect(rect(), backdrop_(colors));
    p.setRenderHint(QPainter::Antialiasing);
    const double r = shell::scaleLength(12);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto shade = [&](QColor colour) {
        return backdrop_ ? shell::blendOver(colour, 1.0, backdrop_(colors)) : colour;
    };
    QColor foreground = accent;
    switch (style_) {
    case Style::filled:
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? accent : colors.disabledFill);
        p.drawRoundedRect(box, r, r);
        foreground = isEnabled() ? colors.onPrimary : colors.onDisabledFill;
        break;
    case Style::gradient: {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, from_);
        gradient.setColorAt(1, to_);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(box, r, r);
        foreground = Qt::white;
        break;
    }
    case Style::outlined:
        p.setPen(QPen(shade(shell::withOpacity(accent, isEnabled() ? 0.7 : 0.3)), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, r, r);
        break;
    case Style::text:
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(shade(shell::withOpacity(accent, 0.08)));
            p.drawRoundedRect(box, r, r);
        }
        break;
    }
    if (!isEnabled() && style_ != Style::filled)
        foreground = shell::withOpacity(foreground, 0.4);
    const QFont font = shell::sizedFont(this, shell::scaleFontSize(fontSize_), 600);
    const QFont iconFont = shell::materialIconFont(shell::scaleIconSize(18));
    const int iconWidth = icon_.isEmpty() ? 0 : px(shell::scaleIconSize(18) + 8);
    const QFontMetrics metrics(font);
    const int available = std::max(0, width() - iconWidth - px(shell::scaleLength(16)));
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    const int total = iconWidth + metrics.horizontalAdvance(label);
    int x = (width() - total) / 2;
    p.setPen(foreground);
    if (!icon_.isEmpty()) {
        p.setFont(iconFont);
        p.drawText(QRect(x, 0, iconWidth - 8, height()), Qt::AlignCenter, icon_);
        x += iconWidth;
    }
    p.setFont(font);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace corvalin::shop
