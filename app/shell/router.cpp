#include "shell/router.h"

#include "platform/one_shot.h"

#include <memory>
#include <utility>

namespace corvalin::shell {

Router::Router(QObject* parent) : QObject(parent) {
    stack_.push_back(Entry{Location::parse(kFirstLocation), {}});
}

std::vector<Location> Router::stack() const {
    std::vector<Location> locations;
    locations.reserve(stack_.size());
    for (const Entry& entry : stack_) {
        locations.push_back(entry.location);
    }
    return locations;
}

std::optional<Location> Router::admit(Location next) {
    // A redirecting route answers its target for every visit.
    for (int hops = 0; hops < 4; ++hops) {
        const RouteSpec* route = findRoute(next.path);
        if (route == nullptr || route->redirectTo.empty()) {
            break;
        }
        next = Location::parse(route->redirectTo);
    }
    const std::optional<bool> authenticated =
        isOpenPath(next.path) || !probe_ ? std::optional<bool>() : probe_();
    if (redirectGuard(next.path, authenticated) == GuardVerdict::redirectToLogin) {
        emit blocked(next);
        // The refused path is not remembered; "/login" is open, so this cannot loop.
        go(kLoginPath);
        return std::nullopt;
    }
    return next;
}

void Router::announce(NavigationKind kind, const Location& previous) {
    emit navigated(Navigation{kind, location(), previous});
    if (!(location() == previous)) {
        emit locationChanged(location(), previous);
    }
}

void Router::go(std::string_view locationText) {
    std::optional<Location> next = admit(Location::parse(locationText));
    if (!next || (stack_.size() == 1 && *next == location())) {
        return;
    }
    const Location previous = location();
    std::vector<Entry> dropped = std::exchange(stack_, {});
    stack_.push_back(Entry{std::move(*next), {}});
    announce(NavigationKind::replace, previous);
    // The pushers of the dropped pages learn that they went without an answer, the top one
    // first, once the new stack is in place.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        if (it->onPopped) {
            it->onPopped(std::nullopt);
        }
    }
}

bool Router::push(std::string_view locationText, PoppedHandler onPopped) {
    std::optional<Location> next = admit(Location::parse(locationText));
    if (!next) {
        if (onPopped) {
            onPopped(std::nullopt);
        }
        return false;
    }
    const Location previous = location();
    stack_.push_back(Entry{std::move(*next), std::move(onPopped)});
    announce(NavigationKind::push, previous);
    return true;
}

bool Router::pop(PopResult result) {
    if (!canPop()) {
        return false;
    }
    // The page underneath is entered again, so the guard has its say; refused, the stack is
    // replaced by "/login" and the popped page's pusher hears none.
    if (!admit(stack_[stack_.size() - 2].location)) {
        return true;
    }
    const Location previous = location();
    Entry closed = std::move(stack_.back());
    stack_.pop_back();
    announce(NavigationKind::pop, previous);
    if (closed.onPopped) {
        closed.onPopped(result);
    }
    return true;
}

Router* findRouter(const QObject* place) {
    for (const QObject* node = place; node != nullptr; node = node->parent()) {
        if (auto* router = qobject_cast<Router*>(const_cast<QObject*>(node))) {
            return router;
        }
        if (auto* router = node->findChild<Router*>(QString(), Qt::FindDirectChildrenOnly)) {
            return router;
        }
    }
    return nullptr;
}

void navigateTo(const QObject* place, std::string_view locationText) {
    if (Router* router = findRouter(place)) {
        router->go(locationText);
    }
}

void pushTo(const QObject* place, std::string_view locationText) {
    if (Router* router = findRouter(place)) {
        router->push(locationText);
    }
}

QCoro::Task<PopResult> pushForResult(const QObject* place, std::string locationText) {
    Router* router = findRouter(place);
    if (router == nullptr) {
        co_return std::nullopt;
    }
    auto answer = std::make_shared<platform::OneShot<PopResult>>();
    router->push(locationText, [answer](PopResult result) { answer->complete(result); });
    // A router that goes with the app never answers: its pages went without a value.
    QObject watcher;
    QObject::connect(router, &QObject::destroyed, &watcher,
                     [answer] { answer->complete(std::nullopt); });
    const std::optional<PopResult> result = co_await answer->wait();
    co_return result.value_or(std::nullopt);
}

} // namespace corvalin::shell
