// The start-up batch: one request answers each wanted section as its own request would.
#include "route_context.h"

#include <map>
#include <utility>

namespace standin {
namespace {

// Every section is a read: the whole batch runs under the shared lock.
Reply bootstrap(const ReadContext& context) {
    static const std::map<std::string, std::pair<std::string, std::string>> kSections{
        {"ed25519_pub", {"GET", "/ed25519.pub"}},
        {"user", {"POST", "/user"}},
        {"member", {"GET", "/member"}},
        {"bonus", {"GET", "/bonus"}},
        {"notices_unread", {"GET", "/notices/unread-count"}},
        {"product", {"POST", "/public/product"}},
        {"server", {"GET", "/public/server"}}};
    const BootstrapSwitch behaviour = context.control.bootstrapSwitch();
    if (behaviour.unsupported)
        throw ServiceFailure(404, "Not found");
    const Json& wanted =
        context.body.contains("sections") ? context.body.at("sections") : Json::array();
    if (!wanted.is_array())
        throw ServiceFailure(400, "\"sections\" must be a list");
    Json sections = Json::object();
    for (const Json& name : wanted) {
        if (!name.is_string())
            throw ServiceFailure(400, "\"sections\" must hold texts");
        const auto it = kSections.find(name.get<std::string>());
        if (it == kSections.end() || behaviour.dropped.contains(it->first))
            continue;
        // Each section goes through the single route's own handler, with its checks, as the
        // same client: a session section without a valid token answers its 401 here.
        const Reply reply = context.dispatch(it->second.first, it->second.second, Json::object());
        Json section = Json::object();
        section["status"] = reply.status;
        Json body = corvalin::outside::readJson<Json>(reply.body);
        section["body"] = body.is_discarded() ? Json(nullptr) : std::move(body);
        sections[it->first] = std::move(section);
    }
    return success(Json{{"sections", std::move(sections)}});
}

} // namespace

void addBootstrapRoutes(std::vector<Route>& routes) {
    // {method, pattern, access, handler, fixed, readOnly}
    routes.push_back({"POST", "/bootstrap", Access::open, bootstrap, false, true});
}

} // namespace standin
