#include "community/ui/notice_routes.h"

#include "shell/route_table.h"
#include "shell/router.h"

#include <QPointer>

#include <string>

namespace corvalin::community {
namespace {

struct ReturnPlace {
    QPointer<shell::Router> router;
    std::string location;
};

ReturnPlace& returnPlace() {
    static ReturnPlace place;
    return place;
}

} // namespace

void enterCommunityRoute(const QObject* place, std::string_view path) {
    if (auto* router = shell::findRouter(place)) {
        const std::string current = router->location().text();
        if (current != path)
            returnPlace() = {router, current};
    }
    shell::navigateTo(place, path);
}

void leaveCommunityRoute(const QObject* place) {
    auto* router = shell::findRouter(place);
    if (router == nullptr)
        return;
    const ReturnPlace& back = returnPlace();
    const bool known = back.router == router && !back.location.empty() &&
                       back.location != router->location().text();
    router->go(known ? back.location : std::string("/dashboard"));
}

} // namespace corvalin::community
