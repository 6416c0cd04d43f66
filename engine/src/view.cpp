/*
 * Hosts a single root widget that fills the view without margins, and turns the view's Qt events
 * into lifecycle states and frame requests for the engine. Both a new root and a resize schedule a
 * frame.
 */
#include "engine/engine.h"

#include <QEvent>
#include <QVBoxLayout>

namespace engine {

View::View(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    setObjectName("engineView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void View::setRoot(std::unique_ptr<QWidget> root) {
    if (root_) {
        // deleteLater only takes effect once control is back in the event loop, so the old root is
        // hidden now to keep it from showing beside the new one.
        root_->hide();
        root_->deleteLater();
    }
    root_ = root.release(); // the view owns it from here on, as its child
    if (root_)
        layout()->addWidget(root_);
    engine_.scheduleFrame();
}

QWidget* View::root() const {
    return root_.data();
}

bool View::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
        engine_.lifecycle().setState(AppLifecycleState::Resumed);
        break;
    case QEvent::WindowDeactivate:
        engine_.lifecycle().setState(AppLifecycleState::Inactive);
        break;
    case QEvent::Hide:
        engine_.lifecycle().setState(AppLifecycleState::Hidden);
        break;
    case QEvent::Resize:
        engine_.scheduleFrame();
        break;
    default:
        break;
    }
    // Each event still goes on to QWidget, which does the normal handling.
    return QWidget::event(event);
}

} // namespace engine
