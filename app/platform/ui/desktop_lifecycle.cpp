#include "platform/ui/desktop_lifecycle.h"

#include "platform/app_lifecycle.h"
#include "platform/system_sleep_watch.h"

#include <engine/app_context.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corvalin::platform {
namespace {

AppLifecycleState fromEngine(engine::AppLifecycleState state) {
    switch (state) {
    case engine::AppLifecycleState::Resumed:
        return AppLifecycleState::resumed;
    case engine::AppLifecycleState::Inactive:
        return AppLifecycleState::inactive;
    case engine::AppLifecycleState::Hidden:
        return AppLifecycleState::hidden;
    case engine::AppLifecycleState::Paused:
        return AppLifecycleState::paused;
    case engine::AppLifecycleState::Detached:
        return AppLifecycleState::detached;
    }
    return AppLifecycleState::resumed;
}

// Minimising does not always reach the view as a hide; the window's own state change does.
class MinimiseFilter : public QObject {
public:
    MinimiseFilter(engine::AppContext& context, AppLifecycleSource& target)
        : QObject(qApp), context_(context), target_(target) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* root = context_.rootWidget();
        if (widget == nullptr || root == nullptr || widget != root->window())
            return false;
        if (widget->isMinimized())
            target_.setState(AppLifecycleState::hidden);
        else if (target_.state() == AppLifecycleState::hidden && widget->isVisible())
            target_.setState(widget->isActiveWindow() ? AppLifecycleState::resumed
                                                      : AppLifecycleState::inactive);
        return false;
    }

private:
    engine::AppContext& context_;
    AppLifecycleSource& target_;
};

} // namespace

void bindDesktopLifecycle(engine::AppContext& context, AppLifecycleSource& target) {
    engine::AppLifecycle& engineLifecycle = context.lifecycle();
    target.setState(fromEngine(engineLifecycle.state()));
    QObject::connect(
        &engineLifecycle, &engine::AppLifecycle::stateChanged, &target,
        [&target](engine::AppLifecycleState state) { target.setState(fromEngine(state)); });
    if (qApp != nullptr)
        qApp->installEventFilter(new MinimiseFilter(context, target));
    new SystemSleepWatch(target, &target);
}

} // namespace corvalin::platform
