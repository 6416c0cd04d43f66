// Routes without a session: catalogue, servers, legal documents, service rules and the key
// route.
#include "route_context.h"

#include "json_access.h"
#include "tunnel_config.h"

namespace standin {
namespace {

Reply publicBonuses(RouteContext&) {
    return success(publicBonusList());
}

Reply legalDocuments(RouteContext&) {
    Json legal = Json::object();
    legal["id"] = 1;
    legal["hash"] = "standin-legal-2025-01";
    legal["user_agreement"] =
        "By using the service you agree to use it lawfully and not to share your account.";
    legal["privacy_policy"] =
        "We keep your e-mail address, your devices and your orders; we keep no traffic logs.";
    legal["created_at"] = "2025-01-01T00:00:00Z";
    legal["updated_at"] = "2025-01-01T00:00:00Z";
    return success(Json{{"legal", std::move(legal)}});
}

Reply serviceRules(RouteContext&) {
    Json rule = Json::object();
    rule["display_prices"] = displayPriceTable();
    rule["subscription_price_ids"] = Json{{"Monthly", "price_standin_monthly"},
                                          {"Quarterly", "price_standin_quarterly"},
                                          {"Yearly", "price_standin_yearly"}};
    rule["default_commission_rates"] = Json::array({0.1, 0.15, 0.2});
    rule["referral_requirements"] = Json::array({0, 3, 10});
    rule["revenue_requirements"] = Json::array({0.0, 10000.0, 50000.0});
    rule["first_commission_rates"] = Json::array({0.2, 0.25, 0.3});
    rule["min_withdraw_config"] = 50000;
    rule["withdrawal_fee_config"] = 200;
    // The share of the amount that arrives after conversion (HKD loses 1 %, CNY 1.5 %).
    rule["rate_fee_config"] = Json{{"HKD", 0.99}, {"AUD", 1.0}, {"CNY", 0.985}};
    rule["supported_currencies"] = Json::array({"HKD", "AUD", "CNY"});
    rule["server_count_per_region_offset"] = 50;
    rule["referral_short_domains"] = Json::array({"go.standin.test"});
    return success(Json{{"rule", std::move(rule)}});
}

Reply products(RouteContext&) {
    const Json catalog = productCatalog();
    return success(Json{{"products", catalog}, {"total", catalog.size()}});
}

Reply servers(RouteContext&) {
    return success(Json{{"servers", serverList()}});
}

Reply publicKey(RouteContext& context) {
    return success(Json{{"id", context.settings.keyId}, {"key", context.settings.publicKey}});
}

} // namespace

void addPublicRoutes(std::vector<Route>& routes) {
    routes.push_back({"POST", "/public/bonus", Access::open, publicBonuses, true});
    routes.push_back({"GET", "/public/legal", Access::open, legalDocuments, true});
    routes.push_back({"GET", "/public/rule", Access::open, serviceRules, true});
    routes.push_back({"POST", "/public/product", Access::open, products, true});
    routes.push_back({"GET", "/public/server", Access::open, servers, true});
    routes.push_back({"GET", "/ed25519.pub", Access::bare, publicKey, true});
}

} // namespace standin
