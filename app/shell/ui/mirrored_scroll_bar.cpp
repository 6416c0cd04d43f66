#include "shell/ui/mirrored_scroll_bar.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QStyleOptionSlider>

namespace corvalin::shell {

MirroredScrollBar::MirroredScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void MirroredScrollBar::paintEvent(QPaintEvent* event) {
    if (layoutDirection() != Qt::RightToLeft) {
        QScrollBar::paintEvent(event);
        return;
    }
    // A vertical bar's parts are stacked top to bottom over its whole width, so a horizontal
    // mirror changes only the look, never where a press lands.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.direction = Qt::LeftToRight;
    option.subControls = QStyle::SC_All;
    // The pressed or hovered part, as the bar's own painting shows it.
    if (isSliderDown()) {
        option.activeSubControls = QStyle::SC_ScrollBarSlider;
        option.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        option.activeSubControls = style()->hitTestComplexControl(
            QStyle::CC_ScrollBar, &option, mapFromGlobal(QCursor::pos()), this);
    }
    // Drawn left to right into an image and flipped as a whole: a transformed painter would
    // shift the style's one-pixel lines by a pixel.
    const qreal ratio = devicePixelRatioF();
    QImage look(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(ratio);
    look.fill(Qt::transparent);
    {
        QPainter drawing(&look);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &drawing, this);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), look.mirrored(true, false));
}

} // namespace corvalin::shell
