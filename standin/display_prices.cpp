// The per-platform display prices that the service rules announce.
#include "json_access.h"
#include "route_context.h"

namespace standin {

Json displayPriceTable() {
    Json table = Json::object();
    for (const Json& product : productCatalog()) {
        const std::int64_t price = intMember(product, "price");
        // About two thirds in US dollars, ending in 99 cents.
        const std::int64_t usd = (price * 65 / 100) / 100 * 100 + 99;
        table[textMember(product, "name")] =
            Json{{"windows_onetime", price + 50}, {"windows_onetime_usd", usd}};
    }
    return table;
}

} // namespace standin
