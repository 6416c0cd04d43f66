#pragma once

#include "api/endpoint_operation.h"
#include "platform/json.h"

#include <QCoroTask>

namespace corvalin::api {

// Requests whose answers the service layer keeps as JSON maps. Each converts through its
// record (so a member of the wrong kind still fails the decode) and then keeps the members
// the record does not know but the screens read: the membership's "status_label" and the
// products' "limit", "count" and "purchase_count".

Json membershipJson(const Json& data);
Json productListJson(const Json& data);
Json bonusListJson(const Json& data);

QCoro::Task<Response<Json>> requestMembershipJson(backend::ApiClient& client, bool quick);
// The user's bonus list (needs the session).
QCoro::Task<Response<Json>> requestBonusListJson(backend::ApiClient& client, bool quick);
QCoro::Task<Response<Json>> requestPublicBonusListJson(backend::ApiClient& client);
QCoro::Task<Response<Json>> requestProductListJson(backend::ApiClient& client);

} // namespace corvalin::api
