// Membership, bonus, product, server and rule operations of the endpoint-service layer.
#include "api/endpoint_decoders.h"
#include "api/endpoint_groups_shop.h"
#include "api/endpoint_services.h"
#include "api/service_records.h"
#include "backend/api_client.h"

namespace corvalin::api {

namespace {

// Serves operations whose request already yields Json, where the operation still expects a
// conversion function.
Json identity(const Json& value) {
    return value;
}

// No servers gives an empty array, not null, so the answer keeps its list form.
Json serverListJson(const std::vector<Server>& servers) {
    Json out = Json::array();
    for (const Server& server : servers)
        out.push_back(server.toJson());
    return out;
}

// A price table of the rule: an object, or absent/null meaning none; anything else fails.
Json priceTable(const Json& rule, const char* key) {
    // A rule that is not an object counts as having no price tables and is not treated as an
    // error.
    if (!rule.is_object())
        return Json();
    auto it = rule.find(key);
    if (it == rule.end() || it->is_null())
        return Json();
    // A wrong type is refused rather than ignored: "display_prices": [] throws, and getRule turns
    // that into a 500 answer.
    if (!it->is_object())
        throw std::runtime_error(std::string("rule member ") + key + " is not a map");
    return *it;
}

} // namespace

QCoro::Task<ResultMap> EndpointServices::getMembershipInfo() {
    PlainOperation<Json> op;
    // The operation only describes the request, its conversion and its texts; runPlain carries it
    // out and builds the answer.
    op.call = [](backend::ApiClient& client) { return requestMembershipJson(client, false); };
    op.toJson = identity;
    op.successMessage = "Membership info retrieved";
    op.failText = "Failed to get membership info";
    op.errorPrefix = "Failed to get membership info: ";
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getBonuses() {
    PlainOperation<Json> op;
    op.call = [this](backend::ApiClient& client) {
        // Decided after the session steps: a token read from storage counts.
        return session_.token() ? requestBonusListJson(client, false)
                                : requestPublicBonusListJson(client);
    };
    op.toJson = identity;
    op.successMessage = "Bonuses retrieved successfully";
    op.failText = "Failed to get bonuses";
    op.errorPrefix = "Failed to get bonuses: ";
    // A failure also carries a list, so a caller that loops over the data needs no special case.
    op.failureData = Json::array();
    op.missingDataIsEmptyList = true;
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::claimBonus(std::string name) {
    PlainOperation<BonusOffer> op;
    // Built complete with its own "status" member, because it is handed over as a finished answer
    // instead of being made from a reply.
    ResultMap noToken = resultMap(401, "Not authenticated", Json());
    noToken["status"] = "error";
    op.noTokenAnswer = std::move(noToken);
    // The name is captured by value, because the request is made later, inside runPlain.
    op.call = [name](backend::ApiClient& client) { return BonusApi(client).claim(name); };
    op.toJson = [](const BonusOffer& offer) { return offer.toJson(); };
    op.successMessage = "Bonus claimed successfully";
    op.failText = "Failed to claim bonus";
    op.errorPrefix = "Failed to claim bonus: ";
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getShopProducts() {
    PlainOperation<Json> op;
    op.call = [](backend::ApiClient& client) { return requestProductListJson(client); };
    op.toJson = identity;
    op.successMessage = "Shop products retrieved";
    op.failText = "Failed to get shop products";
    op.errorPrefix = "Failed to get shop products: ";
    op.failureData = Json::array();
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getServers() {
    PlainOperation<std::vector<Server>> op;
    op.call = [](backend::ApiClient& client) { return ServerApi(client).listServers(); };
    op.toJson = serverListJson;
    op.successMessage = "Servers retrieved successfully";
    op.failText = "Failed to get servers";
    op.errorPrefix = "Failed to get servers: ";
    // Names the member that holds the list; the other operations in this group leave the key
    // unset.
    op.dataKey = "servers";
    op.missingDataIsEmptyList = true;
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getRule() {
    // Once a rule has been fetched, this method answers from memory without a request. The caller
    // gets a copy, so changing it cannot spoil the cache. Calls that overlap before the first
    // answer arrives each make their own request.
    if (cachedRule_)
        co_return ResultMap(*cachedRule_);
    try {
        Response<Json> reply = co_await PublicApi(session_.apiClient()).getRule();
        if (reply.code != 0 || !reply.data) {
            co_return resultMap(
                reply.code, reply.message.empty() ? "Failed to get rule" : reply.message, Json());
        }
        // Both tables are checked before anything is handed on. If the second is malformed, the
        // sink does not receive the first alone, and nothing is cached.
        const Json displayPrices = priceTable(*reply.data, "display_prices");
        const Json priceIds = priceTable(*reply.data, "subscription_price_ids");
        // The sink is optional and is called on a fetch only, not for cached answers. A table the
        // rule lacks reaches it as null.
        if (priceTablesSink_)
            priceTablesSink_(displayPrices, priceIds);
        // Only a success gets this far, so after a failure the next call asks the service again.
        cachedRule_ = resultMap(0, "Rule retrieved", *reply.data);
        co_return ResultMap(*cachedRule_);
    } catch (...) {
        co_return resultMap(500, "Failed to get rule: " + currentErrorText(), Json());
    }
}

} // namespace corvalin::api
