#include "shell/ui/fade_veil.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace corvalin::shell {

FadeVeil::FadeVeil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide(); // shown while it covers anything
}

void FadeVeil::setStrength(double strength) {
    strength = std::clamp(strength, 0.0, 1.0);
    if (strength == strength_)
        return;
    strength_ = strength;
    setVisible(strength_ > 0);
    raise();
    update();
}

QColor FadeVeil::colourBehind(const QWidget& widget) {
    for (const QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (up->autoFillBackground() || up->isWindow())
            return up->palette().color(up->backgroundRole());
    }
    return widget.palette().color(QPalette::Window);
}

bool FadeVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FadeVeil::paintEvent(QPaintEvent*) {
    QColor colour = colourBehind(*parentWidget());
    colour.setAlphaF(colour.alphaF() * strength_);
    QPainter painter(this);
    painter.fillRect(rect(), colour);
}

} // namespace corvalin::shell
