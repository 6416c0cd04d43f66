#include "api/provider_lists.h"

namespace corvalin::api {

Json AccountLists::filteredOrders() const {
    if (orderStatusFilter == "all")
        return orders;
    Json out = Json::array();
    for (const Json& order : orders) {
        auto status = order.find("status");
        if (status != order.end() && status->is_string() &&
            status->get<std::string>() == orderStatusFilter)
            out.push_back(order);
    }
    return out;
}

} // namespace corvalin::api
