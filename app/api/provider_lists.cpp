#include "api/provider_lists.h"

namespace corvalin::api {

std::vector<std::size_t> filteredOrderPositions(const Json& orders, const std::string& filter) {
    std::vector<std::size_t> positions;
    if (!orders.is_array())
        return positions;
    positions.reserve(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (filter == "all") {
            positions.push_back(i);
            continue;
        }
        const Json& order = orders[i];
        if (!order.is_object())
            continue;
        const auto status = order.find("status");
        if (status != order.end() && status->is_string() &&
            status->get_ref<const std::string&>() == filter)
            positions.push_back(i);
    }
    return positions;
}

Json AccountLists::filteredOrders() const {
    if (orderStatusFilter == "all")
        return orders;
    Json out = Json::array();
    for (const std::size_t i : filteredOrderPositions(orders, orderStatusFilter))
        out.push_back(orders[i]);
    return out;
}

} // namespace corvalin::api
