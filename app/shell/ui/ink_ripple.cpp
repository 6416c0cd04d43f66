#include "shell/ui/ink_ripple.h"

#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {

namespace {

constexpr int kSpreadMs = 350;
// The ink's strongest opacity, at the moment of the press.
constexpr double kInkOpacity = 0.12;

double farthestCornerFrom(QPointF point, const QRectF& box) {
    double farthest = 0;
    for (const QPointF corner :
         {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        farthest = std::max(farthest, std::hypot(corner.x() - point.x(), corner.y() - point.y()));
    }
    return farthest;
}

} // namespace

InkRipple::InkRipple(QWidget* surface, std::function<QPainterPath()> shape)
    : QWidget(surface), surface_(surface), shape_(std::move(shape)),
      spread_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ink-ripple"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    spread_->setStartValue(0.0);
    spread_->setEndValue(1.0);
    spread_->setDuration(kSpreadMs);
    spread_->setEasingCurve(QEasingCurve::OutCubic);
    connect(spread_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    connect(spread_, &QVariantAnimation::finished, this, [this] {
        progress_ = 0;
        hide();
    });
    setGeometry(surface->rect());
    hide();
    surface->installEventFilter(this);
}

bool InkRipple::isSpreading() const {
    return spread_->state() == QAbstractAnimation::Running;
}

bool InkRipple::eventFilter(QObject* watched, QEvent* event) {
    if (watched == surface_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(surface_->rect());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton)
                start(press->position());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InkRipple::start(QPointF at) {
    origin_ = at;
    clip_ = shape_ ? shape_() : QPainterPath();
    spread_->stop();
    progress_ = 0;
    show();
    raise(); // above the surface's children
    spread_->start();
}

void InkRipple::paintEvent(QPaintEvent*) {
    if (!isSpreading() && progress_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!clip_.isEmpty())
        p.setClipPath(clip_);
    const double radius = farthestCornerFrom(origin_, QRectF(rect())) * (0.2 + 0.8 * progress_);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(themeOf(surface_).colors().onSurface, kInkOpacity * (1.0 - progress_)));
    p.drawEllipse(origin_, radius, radius);
}

} // namespace corvalin::shell
