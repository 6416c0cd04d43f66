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

// The slide's ease in and out: the cubic with control points (0.42, 0) and (0.58, 1).
QEasingCurve slideCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

PageHost::PageHost(Router& router, QWidget* parent) : QWidget(parent), router_(&router) {
    setObjectName(QStringLiteral("page-host"));
    connect(&router, &Router::locationChanged, this,
            [this](const Location& location) { showLocation(location); });
    showLocation(router.location());
}

PageHost::~PageHost() {
    if (animation_) {
        animation_->stop();
    }
}

QWidget* PageHost::currentPage() const {
    if (auto* frame = shell()) {
        return frame->page();
    }
    return current_;
}

AppShellNav* PageHost::shell() const {
    return qobject_cast<AppShellNav*>(current_.data());
}

bool PageHost::isTransitionRunning() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

bool PageHost::transitionsOn() const {
    return transitionsForced_.value_or(!platform::animationsOff());
}

void PageHost::showLocation(const Location& location) {
    const QString text = QString::fromStdString(location.text());
    const RouteSpec* route = findRoute(location.path);
    const PageFactory factory = route != nullptr ? pageFactoryFor(route->path) : PageFactory();
    std::unique_ptr<QWidget> page = factory ? factory(location) : makeUnknownPathPage(location);

    if (route != nullptr && route->inShell) {
        if (AppShellNav* frame = shell(); frame != nullptr && !isTransitionRunning()) {
            frame->setPage(std::move(page));
            emit pageSettled(text);
            return;
        }
        auto frame = std::make_unique<AppShellNav>(*router_);
        frame->setPage(std::move(page));
        swapIn(std::move(frame), RouteTransition::none, 0, text);
        return;
    }
    const RouteTransition transition = route != nullptr ? route->transition : RouteTransition::none;
    const int duration = route != nullptr ? route->durationMs : 0;
    swapIn(std::move(page), transition, duration, text);
}

void PageHost::swapIn(std::unique_ptr<QWidget> top, RouteTransition transition, int durationMs,
                      const QString& locationText) {
    if (animation_) {
        // A new location while one is still coming in: that one lands at once.
        animation_->stop();
        finishTransition();
    }
    leaving_ = current_;
    QWidget* entering = top.release();
    entering->setParent(this);
    entering->setGeometry(rect());
    current_ = entering;
    settlingText_ = locationText;
    entering->show();
    entering->raise();

    if (!transitionsOn() || transition == RouteTransition::none || durationMs <= 0 ||
        leaving_.isNull()) {
        finishTransition();
        return;
    }
    QPropertyAnimation* animation = nullptr;
    if (transition == RouteTransition::fade) {
        auto* effect = new QGraphicsOpacityEffect(entering);
        effect->setOpacity(0.0);
        entering->setGraphicsEffect(effect);
        animation = new QPropertyAnimation(effect, "opacity", this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::Linear);
    } else {
        animation = new QPropertyAnimation(entering, "pos", this);
        animation->setStartValue(QPoint(width(), 0));
        animation->setEndValue(QPoint(0, 0));
        animation->setEasingCurve(slideCurve());
    }
    animation->setDuration(durationMs);
    connect(animation, &QAbstractAnimation::finished, this, [this] { finishTransition(); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PageHost::finishTransition() {
    if (current_) {
        current_->setGraphicsEffect(nullptr);
        current_->setGeometry(rect());
    }
    if (leaving_) {
        leaving_->hide();
        leaving_->deleteLater();
        leaving_ = nullptr;
    }
    animation_ = nullptr;
    emit pageSettled(settlingText_);
}

void PageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (current_ && !isTransitionRunning()) {
        current_->setGeometry(rect());
    }
    if (leaving_) {
        leaving_->setGeometry(rect());
    }
}

} // namespace corvalin::shell
