#include "shell/ui/scroll_physics.h"

#include "shell/pull_refresh_model.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace corvalin::shell {
namespace {

constexpr auto kFilterName = "edge-damped-scrolling";

// Turns the view's wheel and touchpad events into the edge-damped rules. A user offset is in
// pixels and positive towards the top (the content follows the fingers down); a velocity is
// positive towards the bottom.
class EdgeDampedScrolling final : public QObject {
public:
    explicit EdgeDampedScrolling(QAbstractScrollArea* view) : QObject(view), view_(view) {
        setObjectName(QString::fromLatin1(kFilterName));
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || watched != view_->viewport())
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
            return false; // zoom and sideways scrolling stay the toolkit's
        QScrollBar* bar = view_->verticalScrollBar();
        const double offset = pixelOffset(*wheel, *bar);
        if (offset == 0.0)
            return false;
        const double position = bar->value();
        if (wheel->phase() == Qt::ScrollMomentum) {
            // The fling after the fingers left: none at an edge it would carry past.
            if (edgeDampedFlings(-offset, position, bar->minimum(), bar->maximum(), 0.0))
                return false;
            wheel->accept();
            return true;
        }
        const double damped =
            edgeDampedUserOffset(offset, position, bar->minimum(), bar->maximum());
        bar->setValue(static_cast<int>(std::lround(position - damped)));
        wheel->accept();
        return true;
    }

private:
    // A touchpad reports pixels; a wheel reports eighths of a degree, 15 degrees a notch,
    // and a notch scrolls the desktop's number of lines.
    static double pixelOffset(const QWheelEvent& wheel, const QScrollBar& bar) {
        if (!wheel.pixelDelta().isNull())
            return wheel.pixelDelta().y();
        return wheel.angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * bar.singleStep();
    }

    QAbstractScrollArea* view_;
};

} // namespace

void applyScrollPhysics(QAbstractScrollArea* view, ScrollPhysics physics) {
    if (view == nullptr)
        return;
    auto* current =
        view->findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly);
    if (physics == ScrollPhysics::toolkit) {
        delete current;
        return;
    }
    if (current == nullptr)
        new EdgeDampedScrolling(view);
}

} // namespace corvalin::shell
