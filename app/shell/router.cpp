#include "shell/router.h"

namespace corvalin::shell {

Router::Router(QObject* parent) : QObject(parent) {
    location_ = Location::parse(kFirstLocation);
}

void Router::go(std::string_view locationText) {
    Location next = Location::parse(locationText);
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
        return;
    }
    if (next == location_) {
        return;
    }
    const Location previous = std::exchange(location_, std::move(next));
    emit locationChanged(location_, previous);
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

} // namespace corvalin::shell
