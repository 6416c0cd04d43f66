#include "route_context.h"

#include "crypto_util.h"
#include "json_access.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace standin {
namespace {
using namespace std::chrono;

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

std::int64_t nowSeconds() {
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string timeOfSeconds(std::int64_t epochSeconds) {
    return serviceTime(system_clock::time_point(seconds(epochSeconds)));
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}
} // namespace

std::optional<std::string> BodyReader::text(const char* key) const {
    const auto it = body_.find(key);
    if (it == body_.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ServiceFailure(400, std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

std::string BodyReader::requiredText(const char* key) const {
    const auto value = text(key);
    if (!value || blank(*value))
        throw ServiceFailure(400, std::string("\"") + key + "\" is required");
    constexpr std::size_t kLongestText = 8192;
    if (value->size() > kLongestText)
        throw ServiceFailure(400, std::string("\"") + key + "\" is too long");
    return *value;
}

std::optional<std::int64_t> BodyReader::integer(const char* key) const {
    const auto it = body_.find(key);
    if (it == body_.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw ServiceFailure(400, std::string("\"") + key + "\" must be an integer");
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw ServiceFailure(400, std::string("\"") + key + "\" is out of range");
    }
    return it->get<std::int64_t>();
}

std::int64_t BodyReader::requiredInteger(const char* key) const {
    const auto value = integer(key);
    if (!value)
        throw ServiceFailure(400, std::string("\"") + key + "\" is required");
    return *value;
}

std::string newSessionToken(RouteContext& context, std::int64_t userId,
                            const std::string& deviceId) {
    const std::string token = randomHex(32);
    Json session = Json::object();
    session["user"] = userId;
    session["device"] = deviceId;
    session["created_at"] = serviceTimeNow();
    context.state.sessions()[sha256Hex(token)] = std::move(session);
    context.changed = true;
    return token;
}

Reply RouteHandler::operator()(RouteContext& context) const {
    if (!writer_)
        throw std::logic_error("a read-only handler was given the writable context");
    return writer_(context);
}

Reply RouteHandler::operator()(const ReadContext& context) const {
    if (!reader_)
        throw std::logic_error("a writing handler was given the read-only context");
    return reader_(context);
}

namespace {
Json freshMembership() {
    Json membership = Json::object();
    membership["expires_s"] = 0;
    membership["period_start_s"] = nowSeconds();
    membership["paid"] = false;
    membership["trial"] = false;
    membership["month_bytes"] = 0;
    return membership;
}
} // namespace

Json& membershipOf(Json& user) {
    Json& membership = user["membership"];
    if (!membership.is_object())
        membership = freshMembership();
    return membership;
}

void extendMembership(Json& user, double days, bool paid) {
    Json& membership = membershipOf(user);
    const std::int64_t now = nowSeconds();
    const std::int64_t from = std::max(now, intMember(membership, "expires_s"));
    if (intMember(membership, "expires_s") < now)
        membership["period_start_s"] = now;
    membership["expires_s"] = from + static_cast<std::int64_t>(std::llround(days * 86400));
    if (paid) {
        membership["paid"] = true;
        membership["trial"] = false;
    }
}

Json membershipJson(const Json& user) {
    // Read without creating: the service gives every account its record when it loads the
    // state, so the fresh one stands in only for an account that somehow has none.
    const auto found = user.find("membership");
    const bool recorded = found != user.end() && found->is_object();
    const Json fallback = recorded ? Json() : freshMembership();
    const Json& stored = recorded ? *found : fallback;
    const std::int64_t expires = intMember(stored, "expires_s");
    const bool paid = boolMember(stored, "paid");
    const std::int64_t cap = (paid ? 100 : 10) * kGiB;
    const std::int64_t used = intMember(stored, "month_bytes");
    const std::int64_t start = intMember(stored, "period_start_s");

    std::string status = "inactive";
    if (expires > 0)
        status = expires <= nowSeconds()       ? "expired"
                 : boolMember(stored, "trial") ? "trial"
                                               : "active";

    Json usage = Json::object();
    usage["month_bytes"] = used;
    usage["cap_bytes"] = cap;
    usage["show_warning"] = used * 10 >= cap * 8;
    usage["over_quota"] = used >= cap;
    // Country codes as the server list writes them (the client compares them exactly).
    usage["allowed_countries"] = paid ? Json::array() : Json::array({"HK", "JP", "SG"});
    // The control switches of /control/membership.
    if (auto forced = stored.find("force_over_quota");
        forced != stored.end() && forced->is_boolean())
        usage["over_quota"] = *forced;
    if (auto allowed = stored.find("allowed_countries");
        allowed != stored.end() && allowed->is_array())
        usage["allowed_countries"] = *allowed;
    usage["resets_at"] = timeOfSeconds(start + 30 * 86400);

    Json membership = Json::object();
    membership["id"] = "mem_" + std::to_string(intMember(user, "id"));
    membership["status"] = status;
    membership["status_label"] = status == "trial"     ? "Trial"
                                 : status == "active"  ? "Active"
                                 : status == "expired" ? "Expired"
                                                       : "Inactive";
    membership["expired_at"] = expires > 0 ? timeOfSeconds(expires) : "";
    membership["updated_at"] = timeOfSeconds(start);
    membership["paid"] = paid;
    membership["usage"] = std::move(usage);
    return membership;
}

Json productCatalog() {
    static const Json catalog = [] {
        Json products = Json::array();
        auto add = [&](int id, const char* name, int price, Json original, int period) {
            Json product = Json::object();
            product["id"] = id;
            product["name"] = name;
            product["price"] = price;
            product["original_price"] = std::move(original);
            product["period"] = period;
            product["status"] = "active";
            product["created_at"] = "2025-01-01T00:00:00Z";
            product["updated_at"] = "2025-01-01T00:00:00Z";
            products.push_back(std::move(product));
        };
        add(1, "Week Pass", 299, nullptr, 7);
        add(2, "Monthly", 999, 1299, 30);
        add(3, "Quarterly", 2699, 3897, 90);
        add(4, "Yearly", 8999, 15588, 365);
        return products;
    }();
    return catalog;
}

std::optional<Json> productById(const std::string& id) {
    for (const Json& product : productCatalog()) {
        if (std::to_string(intMember(product, "id")) == id)
            return product;
    }
    return std::nullopt;
}

} // namespace standin
