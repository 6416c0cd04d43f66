#include "shell/ui/shared_paint.h"

#include "shell/responsive_metrics.h"

#include "shell/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

QColor blendOver(QColor tint, double opacity, QColor base) {
    const double a = std::clamp(opacity * tint.alphaF(), 0.0, 1.0);
    const auto channel = [a](int over, int under) {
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
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const auto clampR = [limit](double r) { return std::clamp(r, 0.0, std::max(0.0, limit)); };
    const double tl = clampR(radii.topLeft);
    const double tr = clampR(radii.topRight);
    const double br = clampR(radii.bottomRight);
    const double bl = clampR(radii.bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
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

void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, QColor colour,
                     double blur, double offsetY) {
    // A few widening, fading layers stand in for a gaussian blur; cheap enough per frame.
    constexpr int kLayers = 6;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = kLayers; i >= 1; --i) {
        const double grow = blur / 2 * i / kLayers;
        painter.setBrush(withOpacity(colour, 1.0 / kLayers));
        painter.drawRoundedRect(rect.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                                radius + grow, radius + grow);
    }
    painter.restore();
}

namespace {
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
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

} // namespace corvalin::shell
