/*
 * Computes colours, fonts and rounded outlines for widgets, paints soft shadows and repaints
 * widgets when their theme changes. The shadow painter draws stacked translucent layers, either
 * straight onto the target or once into an image held in a static cache shared by all callers.
 * Theme following works through an event filter owned by the widget, which looks the theme up
 * again when the widget is shown or gets a new parent.
 */
#include "shell/ui/shared_paint.h"

#include "shell/responsive_metrics.h"

#include "shell/ui/theme.h"

#include <QCache>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvalin::shell {

QColor withOpacity(QColor colour, double opacity) {
    // The colour's own alpha is multiplied, not replaced: alpha 0.5 at opacity 0.5 gives 0.25.
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

QColor blendOver(QColor tint, double opacity, QColor base) {
    const double a = std::clamp(opacity * tint.alphaF(), 0.0, 1.0);
    const auto channel = [a](int over, int under) {
        // At a = 0.2 a channel of 255 over 0 becomes 51. The result takes the alpha of `base`, so
        // the tint never makes it more or less transparent.
        return static_cast<int>(std::lround(over * a + under * (1 - a)));
    };
    return QColor(channel(tint.red(), base.red()), channel(tint.green(), base.green()),
                  channel(tint.blue(), base.blue()), base.alpha());
}

QColor mixColors(QColor from, QColor to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto channel = [t](double a, double b) { return a + (b - a) * t; };
    QColor mixed;
    mixed.setRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                  static_cast<float>(channel(from.greenF(), to.greenF())),
                  static_cast<float>(channel(from.blueF(), to.blueF())),
                  static_cast<float>(channel(from.alphaF(), to.alphaF())));
    return mixed;
}

CornerRadii scaledCornerRadius(double r) {
    const double scaled = scaleLength(r);
    return CornerRadii{scaled, scaled, scaled, scaled};
}

QPainterPath roundedPath(const QRectF& rect, const CornerRadii& radii) {
    // No radius may exceed half the shorter side, or neighbouring arcs would overlap: a 100 by 40
    // rect asked for radius 30 gets 20. The inner max keeps the clamp's upper bound from falling
    // below zero for a rect of negative size.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const auto clampR = [limit](double r) { return std::clamp(r, 0.0, std::max(0.0, limit)); };
    const double tl = clampR(radii.topLeft);
    const double tr = clampR(radii.topRight);
    const double br = clampR(radii.bottomRight);
    const double bl = clampR(radii.bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Qt measures angles anticlockwise from three o'clock, so 90 with a sweep of -90 runs
    // clockwise from the top to the right side. The other corners go on in the same direction.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// A few widening, fading layers stand in for a gaussian blur.
void drawShadowLayers(QPainter& painter, const QRectF& rect, double radius, QColor colour,
                      double blur, double offsetY) {
    constexpr int kLayers = 6;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = kLayers; i >= 1; --i) {
        // With blur 12 the layers grow by 6, 5, 4, 3, 2 and 1 pixels. The outermost rim is covered
        // by one layer and the middle by all six, so the shadow fades outwards; an opaque colour
        // reaches about 0.67 in the middle, 1 - (5/6)^6.
        const double grow = blur / 2 * i / kLayers;
        painter.setBrush(withOpacity(colour, 1.0 / kLayers));
        painter.drawRoundedRect(rect.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                                radius + grow, radius + grow);
    }
    painter.restore();
}

} // namespace

void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, QColor colour,
                     double blur, double offsetY) {
    // Six antialiased rounded layers cost a good part of a card's paint; cards, messages and
    // buttons ask for the same few shadows again and again, so each is drawn once into an
    // image and copied after. Where copying could look different (a painter faded, turned or
    // scaled, or blending in another mode) the layers are drawn as they are.
    const QTransform& transform = painter.worldTransform();
    const bool plain = painter.opacity() == 1.0 && transform.type() <= QTransform::TxTranslate &&
                       painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       painter.device() != nullptr;
    if (!plain || rect.isEmpty()) {
        drawShadowLayers(painter, rect, radius, colour, blur, offsetY);
        return;
    }
    // The image covers the widest layer; its origin sits on a whole device pixel, and the
    // shape keeps its fraction of a pixel inside it, so the copy lands exactly where the
    // layers would have been drawn.
    const double ratio = painter.device()->devicePixelRatioF();
    const QRectF reach =
        rect.translated(0, offsetY).adjusted(-blur / 2, -blur / 2, blur / 2, blur / 2);
    const QPointF deviceTopLeft = transform.map(reach.topLeft()) * ratio;
    // At ratio 1 a left edge at 10.3 splits into the whole pixel 10, where the image is placed,
    // and the fraction 0.3, which is drawn into it. The extra pixel in the image size makes room
    // for that shift.
    const QPointF whole(std::floor(deviceTopLeft.x()), std::floor(deviceTopLeft.y()));
    const QPointF fraction = (deviceTopLeft - whole) / ratio;
    const QSize pixels(static_cast<int>(std::ceil(reach.width() * ratio + 1)),
                       static_cast<int>(std::ceil(reach.height() * ratio + 1)));
    // The position is left out apart from its fraction of a pixel, so equal shadows in different
    // places share one image. Whatever else changes the drawn pixels must be part of this key, or
    // a wrong image would be reused.
    const QString key = QStringLiteral("shadow:%1:%2:%3:%4:%5:%6:%7:%8:%9:")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(colour.rgba())
                            .arg(blur)
                            .arg(offsetY)
                            .arg(ratio)
                            .arg(fraction.x())
                            .arg(fraction.y()) +
                        QString::number(static_cast<int>(painter.renderHints()));
    static QCache<QString, QImage> cache(256);
    const QImage* image = cache.object(key);
    if (image == nullptr) {
        auto made = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
        made->setDevicePixelRatio(ratio);
        made->fill(Qt::transparent);
        QPainter layers(made.get());
        layers.setRenderHints(painter.renderHints());
        // Moves the top left corner of the widest layer to `fraction`, just inside the image,
        // wherever `rect` itself lies.
        layers.translate(fraction - reach.topLeft());
        drawShadowLayers(layers, rect, radius, colour, blur, offsetY);
        layers.end();
        // The cache takes ownership on insert. Each entry has the default cost of 1 against a
        // limit of 256, so the new image is not evicted by its own insertion and the pointer is
        // still valid for the draw below.
        image = made.get();
        cache.insert(key, made.release());
    }
    // Back to the painter's logical coordinates: the whole device pixel the image starts on.
    const QPointF at = transform.inverted().map(whole / ratio);
    painter.drawImage(at, *image);
}

namespace {
// Keeps one connection from the nearest theme to the widget's update(). The theme is looked up
// only on the widget's own Show and ParentChange events, so a move of an ancestor is noticed at
// the next Show. The QPointer turns null when the theme dies, so a new theme at the same address
// still counts as different.
class ThemeFollower : public QObject {
public:
    explicit ThemeFollower(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            Theme* theme = findTheme(widget_);
            if (theme != connectedTo_) {
                QObject::disconnect(connection_);
                connectedTo_ = theme;
                if (theme != nullptr)
                    connection_ = QObject::connect(theme, &Theme::changed, widget_,
                                                   [w = widget_] { w->update(); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget_;
    QPointer<Theme> connectedTo_;
    QMetaObject::Connection connection_;
};
} // namespace

void followTheme(QWidget* widget) {
    new ThemeFollower(widget);
}

QFont sizedFont(const QWidget* widget, double pixelSize, int weight) {
    QFont font = widget != nullptr ? widget->font() : QFont();
    // Rounded and held at 1 or more, because QFont does not accept a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

} // namespace corvalin::shell
