#include "shell/ui/elided_label.h"

#include "shell/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalin::shell {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        updateGeometry();
        update();
    }
}

void ElidedLabel::setPixelSize(double size) {
    pixelSize_ = size;
    updateGeometry();
    update();
}

void ElidedLabel::setBold(bool bold) {
    bold_ = bold;
    update();
}

void ElidedLabel::setMuted(bool muted) {
    muted_ = muted;
    update();
}

void ElidedLabel::setWeight(int weight) {
    weight_ = weight;
    updateGeometry();
    update();
}

void ElidedLabel::setColour(QColor colour) {
    colour_ = colour;
    update();
}

QFont ElidedLabel::textFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize_))));
    f.setWeight(weight_ > 0 ? static_cast<QFont::Weight>(weight_)
                : bold_     ? QFont::Bold
                            : QFont::Normal);
    return f;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2,
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(QFontMetricsF(textFont()).height()))};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = themeOf(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = textFont();
    painter.setFont(f);
    painter.setPen(colour_.isValid() ? colour_ : muted_ ? colors.mutedText : colors.onSurface);
    const QString shown = QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, shown);
}

} // namespace corvalin::shell
