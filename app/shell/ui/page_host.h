#pragma once

#include "shell/route_table.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractAnimation;

namespace corvalin::shell {

class AppShellNav;
class Router;

// Shows the page of the router's location. A new location replaces the page (the router keeps
// no stack): fade and slide routes animate the new page in over the old one, which goes when
// the animation ends; the shell pages swap at once inside one AppShellNav, which stays while
// the location moves among them. In test mode every transition ends at once.
class PageHost : public QWidget {
    Q_OBJECT

public:
    explicit PageHost(Router& router, QWidget* parent = nullptr);
    ~PageHost() override;

    // The widget filling the host: the shell frame or a page.
    QWidget* currentTop() const { return current_; }
    // The page of the location (inside the shell frame for shell routes).
    QWidget* currentPage() const;
    AppShellNav* shell() const;
    bool isTransitionRunning() const;

    // Overrides the test-mode switch (the benchmark measures both).
    void setTransitionsEnabled(bool enabled) { transitionsForced_ = enabled; }

signals:
    // The page of a location is in place (its transition, if any, has ended).
    void pageSettled(const QString& locationText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLocation(const Location& location);
    void swapIn(std::unique_ptr<QWidget> top, RouteTransition transition, int durationMs,
                const QString& locationText);
    void finishTransition();
    bool transitionsOn() const;

    QPointer<Router> router_;
    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    QPointer<QAbstractAnimation> animation_;
    QString settlingText_;
    std::optional<bool> transitionsForced_;
};

} // namespace corvalin::shell
