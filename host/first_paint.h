#pragma once

// Calls back once a shown window's first frame has reached the window system: right after
// its first expose has been handled, which paints the window and flushes it at once. Showing
// a window only asks for a map; this is the moment its first frame is really there.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

namespace corvalin::host {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWindow* window, std::function<void()> then)
        : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && then_ &&
            static_cast<QWindow*>(watched)->isExposed()) {
            // The window handles the expose now, without this filter; then it is painted.
            watched->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            std::exchange(then_, {})();
            deleteLater();
            return true;
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// For a top-level window about to be shown (its expose may come while it is shown); the watch
// belongs to its native window, made here if it is not yet.
inline void afterFirstPaint(QWidget* window, std::function<void()> then) {
    window->winId();
    new FirstPaintWatch(window->windowHandle(), std::move(then));
}

} // namespace corvalin::host
