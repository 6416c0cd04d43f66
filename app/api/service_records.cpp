/*
 * Asks the service for membership, bonus and product data and delivers it as JSON rebuilt from
 * typed records. Each request function sets the path and options and hands perform a converter,
 * which decodes the answer, writes it out again and, for membership and products, copies a few raw
 * members back in.
 */
#include "api/service_records.h"

#include "api/catalog_records.h"
#include "api/endpoint_decoders.h"

#include <array>

namespace corvalin::api {

namespace {

void keepMember(const Json& from, Json& into, const char* key) {
    // A missing or null member is not copied, so the target keeps what it had under that key.
    if (!from.is_object())
        return;
    auto it = from.find(key);
    if (it != from.end() && !it->is_null())
        into[key] = *it;
}

// The raw product entries in the same places `ProductList::fromJson` looks.
const Json* rawProductEntries(const Json& data) {
    if (data.is_array())
        return &data;
    if (!data.is_object())
        return nullptr;
    // "products" is tried first and wins when both members are lists. The returned pointer leads
    // into data and is valid only as long as data is.
    for (const char* key : {"products", "data"}) {
        auto it = data.find(key);
        if (it != data.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

} // namespace

Json membershipJson(const Json& data) {
    Json json = Membership::fromJson(data).toJson();
    keepMember(data, json, "status_label");
    return json;
}

Json productListJson(const Json& data) {
    const ProductList list = ProductList::fromJson(data);
    const Json* raw = rawProductEntries(data);
    // Raw entries and records are matched by position, which needs equal lengths. If 5 raw entries
    // gave 4 records, the extra members would be left out for all products rather than risk
    // landing on the wrong one.
    const bool aligned = raw && raw->size() == list.products.size();
    Json out = Json::array();
    for (std::size_t i = 0; i < list.products.size(); ++i) {
        Json product = list.products[i].toJson();
        if (aligned) {
            for (const char* key : {"limit", "count", "purchase_count"})
                keepMember((*raw)[i], product, key);
        }
        out.push_back(std::move(product));
    }
    return out;
}

Json bonusListJson(const Json& data) {
    Json out = Json::array();
    for (const BonusOffer& offer : listDecoder<BonusOffer>("")(data))
        out.push_back(offer.toJson());
    return out;
}

QCoro::Task<Response<Json>> requestMembershipJson(backend::ApiClient& client, bool quick) {
    Operation op = operation("GET", "/member", true);
    op.options.quick = quick;
    // This is no coroutine itself: it calls perform at once and hands that task to the caller.
    return perform<Json>(client, std::move(op), membershipJson);
}

QCoro::Task<Response<Json>> requestBonusListJson(backend::ApiClient& client, bool quick) {
    Operation op = operation("GET", "/bonus", true);
    op.options.quick = quick;
    return perform<Json>(client, std::move(op), bonusListJson);
}

QCoro::Task<Response<Json>> requestPublicBonusListJson(backend::ApiClient& client) {
    // Uses the same converter as the user's own list, so both lists arrive in one shape.
    return perform<Json>(client, postRead("/public/bonus", false), bonusListJson);
}

QCoro::Task<Response<Json>> requestProductListJson(backend::ApiClient& client) {
    return perform<Json>(client, postRead("/public/product", false, Json::object()),
                         productListJson);
}

} // namespace corvalin::api
