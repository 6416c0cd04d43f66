#include "first_frame_cover.h"

#include <QEvent>
#include <QPainter>

namespace engine {

FirstFrameCover::FirstFrameCover(QImage frame, QWidget* view) : QWidget(view) {
    setObjectName("engineFirstFrame");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->rect());
    view->installEventFilter(this);
    raise();
    setFrame(std::move(frame));
}

void FirstFrameCover::setFrame(QImage frame) {
    frame_ = std::move(frame);
    if (fits())
        show();
    else
        leave();
}

bool FirstFrameCover::fits() const {
    return !frame_.isNull() && frame_.deviceIndependentSize().toSize() == size() &&
           frame_.devicePixelRatio() == devicePixelRatioF();
}

void FirstFrameCover::paintEvent(QPaintEvent*) {
    if (frame_.isNull())
        return; // left already; the root paints this area on the next turn
    QPainter(this).drawImage(QPoint(0, 0), frame_);
    // Its pixels are in the window now: the frame's pages go back at once, and the cover
    // leaves once this paint is over (not hidden while it paints).
    release();
}

bool FirstFrameCover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent()) {
        setGeometry(parentWidget()->rect());
        if (!fits())
            leave();
    }
    return false;
}

void FirstFrameCover::leave() {
    hide();
    release();
}

void FirstFrameCover::release() {
    left_ = true;
    frame_ = QImage();
    parentWidget()->removeEventFilter(this);
    deleteLater();
}

} // namespace engine
