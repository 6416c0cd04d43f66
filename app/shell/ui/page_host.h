#pragma once

#include "shell/route_table.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractAnimation;

namespace corvalin::shell {

class AppShellNav;
class Router;
struct Navigation;

// Shows the router's stack of pages, one widget per page, the top one visible. A pushed page
// comes in over the one below it (fade or slide, as its route says), which stays, hidden, until
// the pushed page is popped and goes out the way it came. A replacing navigation brings the
// new page in the same way and releases every page of the old stack. The shell pages swap at
// once inside one AppShellNav, which stays while the location moves among them. In test mode
// every transition ends at once.
class PageHost : public QWidget {
    Q_OBJECT

public:
    explicit PageHost(Router& router, QWidget* parent = nullptr);
    ~PageHost() override;

    // The widget filling the host: the shell frame or a page.
    QWidget* currentTop() const;
    // The page of the location (inside the shell frame for shell routes).
    QWidget* currentPage() const;
    AppShellNav* shell() const;
    // How many pages the host holds (the router's stack depth once a transition has ended).
    std::size_t depth() const { return tops_.size(); }
    bool isTransitionRunning() const;

    // Overrides the test-mode switch (the benchmark measures both).
    void setTransitionsEnabled(bool enabled) { transitionsForced_ = enabled; }

signals:
    // The page of a location is in place (its transition, if any, has ended).
    void pageSettled(const QString& locationText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(const Navigation& navigation);
    void replaceStack(const Navigation& navigation);
    void popTop(const Navigation& navigation);
    std::unique_ptr<QWidget> makeTop(const Location& location) const;
    void bringIn(std::unique_ptr<QWidget> top, const Location& location);
    void animate(QWidget* moving, const RouteSpec& route, bool entering);
    void finishTransition();
    bool transitionsOn() const;

    QPointer<Router> router_;
    std::vector<QPointer<QWidget>> tops_;    // the bottom page first
    QPointer<QWidget> outgoing_;             // goes when the transition ends
    std::vector<QPointer<QWidget>> covered_; // hidden when the transition ends
    QPointer<QAbstractAnimation> animation_;
    QString settlingText_;
    std::optional<bool> transitionsForced_;
};

} // namespace corvalin::shell
