#include "shell/ui/page_host.h"

#include "platform/test_mode.h"
#include "shell/router.h"
#include "shell/ui/app_shell_nav.h"
#include "shell/ui/route_pages.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace corvalin::shell {
namespace {

// The slide's ease in and out: the cubic with control points (0.42, 0) and (0.58, 1). It is
// symmetric, so a page sliding out retraces the way it came in.
QEasingCurve slideCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The page of a location, without the shell frame.
std::unique_ptr<QWidget> makePage(const Location& location) {
    const RouteSpec* route = findRoute(location.path);
    const PageFactory factory = route != nullptr ? pageFactoryFor(route->path) : PageFactory();
    return factory ? factory(location) : makeUnknownPathPage(location);
}

bool isShellLocation(const Location& location) {
    const RouteSpec* route = findRoute(location.path);
    return route != nullptr && route->inShell;
}

// A page the host no longer shows. It goes on the next turn: a page may be closing itself
// from one of its own buttons.
void release(QWidget* page) {
    if (page != nullptr) {
        page->hide();
        page->deleteLater();
    }
}

} // namespace

PageHost::PageHost(Router& router, QWidget* parent) : QWidget(parent), router_(&router) {
    setObjectName(QStringLiteral("page-host"));
    connect(&router, &Router::navigated, this,
            [this](const Navigation& navigation) { follow(navigation); });
    bringIn(makeTop(router.location()), router.location());
}

PageHost::~PageHost() {
    if (animation_) {
        animation_->stop();
    }
}

QWidget* PageHost::currentTop() const {
    return tops_.empty() ? nullptr : tops_.back().data();
}

QWidget* PageHost::currentPage() const {
    if (auto* frame = shell()) {
        return frame->page();
    }
    return currentTop();
}

AppShellNav* PageHost::shell() const {
    return qobject_cast<AppShellNav*>(currentTop());
}

bool PageHost::isTransitionRunning() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

bool PageHost::transitionsOn() const {
    return transitionsForced_.value_or(!platform::animationsOff());
}

std::unique_ptr<QWidget> PageHost::makeTop(const Location& location) const {
    std::unique_ptr<QWidget> page = makePage(location);
    if (!isShellLocation(location)) {
        return page;
    }
    auto frame = std::make_unique<AppShellNav>(*router_);
    frame->setPage(std::move(page));
    return frame;
}

void PageHost::follow(const Navigation& navigation) {
    if (animation_) {
        // A new navigation while a page is still moving: that one lands at once.
        animation_->stop();
        finishTransition();
    }
    switch (navigation.kind) {
    case NavigationKind::replace:
        replaceStack(navigation);
        return;
    case NavigationKind::push:
        if (!tops_.empty()) {
            covered_.push_back(tops_.back());
        }
        bringIn(makeTop(navigation.location), navigation.location);
        return;
    case NavigationKind::pop:
        popTop(navigation);
        return;
    }
}

void PageHost::replaceStack(const Navigation& navigation) {
    std::vector<QPointer<QWidget>> old = std::exchange(tops_, {});
    QPointer<QWidget> top = old.empty() ? QPointer<QWidget>() : old.back();
    if (!old.empty()) {
        old.pop_back();
    }
    for (QPointer<QWidget>& page : old) {
        release(page);
    }
    // Among the shell pages one frame stays and only its page changes; going to the page that
    // is already on top keeps it.
    auto* frame = qobject_cast<AppShellNav*>(top.data());
    const bool sameTop = top && navigation.location == navigation.previous;
    if (sameTop || (frame != nullptr && isShellLocation(navigation.location))) {
        tops_.push_back(top);
        if (!sameTop) {
            frame->setPage(makePage(navigation.location));
        }
        emit pageSettled(QString::fromStdString(navigation.location.text()));
        return;
    }
    outgoing_ = top;
    bringIn(makeTop(navigation.location), navigation.location);
}

void PageHost::popTop(const Navigation& navigation) {
    if (tops_.size() < 2) {
        // Out of step with the router (its signals never lead here): show its top afresh.
        replaceStack(Navigation{NavigationKind::replace, navigation.location, Location()});
        return;
    }
    QPointer<QWidget> closing = tops_.back();
    tops_.pop_back();
    QWidget* below = tops_.back();
    if (below != nullptr) {
        below->setGeometry(rect());
        below->show();
    }
    outgoing_ = closing;
    settlingText_ = QString::fromStdString(navigation.location.text());
    const RouteSpec* closingRoute = findRoute(navigation.previous.path);
    if (closing.isNull() || closingRoute == nullptr || !transitionsOn()) {
        finishTransition();
        return;
    }
    // The closing page goes out over the page under it, the way it came in.
    closing->raise();
    animate(closing, *closingRoute, false);
}

void PageHost::bringIn(std::unique_ptr<QWidget> top, const Location& location) {
    QWidget* entering = top.release();
    entering->setParent(this);
    entering->setGeometry(rect());
    tops_.push_back(entering);
    settlingText_ = QString::fromStdString(location.text());
    entering->show();
    entering->raise();

    const RouteSpec* route = findRoute(location.path);
    const bool somethingUnder = outgoing_ || !covered_.empty();
    if (!transitionsOn() || route == nullptr || !somethingUnder) {
        finishTransition();
        return;
    }
    animate(entering, *route, true);
}

void PageHost::animate(QWidget* moving, const RouteSpec& route, bool entering) {
    if (route.transition == RouteTransition::none || route.durationMs <= 0) {
        finishTransition();
        return;
    }
    QPropertyAnimation* animation = nullptr;
    if (route.transition == RouteTransition::fade) {
        auto* effect = new QGraphicsOpacityEffect(moving);
        effect->setOpacity(entering ? 0.0 : 1.0);
        moving->setGraphicsEffect(effect);
        animation = new QPropertyAnimation(effect, "opacity", this);
        animation->setStartValue(entering ? 0.0 : 1.0);
        animation->setEndValue(entering ? 1.0 : 0.0);
        animation->setEasingCurve(QEasingCurve::Linear);
    } else {
        // The page moves in from the right over the one below, which does not move.
        const QPoint aside(width(), 0);
        animation = new QPropertyAnimation(moving, "pos", this);
        animation->setStartValue(entering ? aside : QPoint(0, 0));
        animation->setEndValue(entering ? QPoint(0, 0) : aside);
        animation->setEasingCurve(slideCurve());
    }
    animation->setDuration(route.durationMs);
    connect(animation, &QAbstractAnimation::finished, this, [this] { finishTransition(); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageHost::finishTransition() {
    animation_ = nullptr;
    if (QWidget* top = currentTop()) {
        top->setGraphicsEffect(nullptr);
        top->setGeometry(rect());
    }
    release(std::exchange(outgoing_, nullptr));
    // Pages under a pushed one stay, hidden, until it is popped.
    for (QPointer<QWidget>& page : std::exchange(covered_, {})) {
        if (page) {
            page->hide();
        }
    }
    emit pageSettled(settlingText_);
}

void PageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool moving = isTransitionRunning();
    for (const QPointer<QWidget>& page : tops_) {
        if (page.isNull()) {
            continue;
        }
        if (moving) {
            page->resize(size()); // the animation owns its position
        } else {
            page->setGeometry(rect());
        }
    }
    if (outgoing_) {
        outgoing_->resize(size());
    }
}

} // namespace corvalin::shell
