#pragma once

#include "control.h"
#include "service_types.h"
#include "state_store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace standin {

struct ServiceSettings {
    std::string baseUrl; // "https://127.0.0.1:PORT/v1"
    std::string keyId = "standin-key-1";
    std::string publicKey; // base64 Ed25519 public key of the key route
    std::int64_t deviceLimit = 3;
    std::vector<std::string> platforms{"windows"};
    std::vector<int> nodePorts; // where the configuration's nodes listen, in node order
};

// Reads members of a request body; a member of the wrong kind answers 400.
class BodyReader {
public:
    explicit BodyReader(const Json& body) : body_(body) {}
    std::optional<std::string> text(const char* key) const;
    // Present and not blank, else 400 "<key> is required".
    std::string requiredText(const char* key) const;
    std::optional<std::int64_t> integer(const char* key) const;
    std::int64_t requiredInteger(const char* key) const;
    const Json& raw() const { return body_; }

private:
    const Json& body_;
};

// What a route handler sees. `State` and `Account` are const for read-only routes: their
// handlers run side by side under the shared state lock, so the compiler must refuse any write
// (a member created while reading, a counter bumped) that would race with another reader.
template <typename State, typename Account> struct BasicRouteContext {
    const Call& call;
    const Json& body;                // the parsed body, an object ({} when none was sent)
    std::vector<std::string> params; // decoded path parameters
    State& state;
    Control& control;
    const ServiceSettings& settings;
    Account* user = nullptr; // the signed-in account for session routes
    std::string deviceId;    // the session's device
    std::string tokenHash;   // the session's key
    bool changed = false;    // set by routes that change state, so it is saved

    BodyReader read() const { return BodyReader(body); }
    // Runs another route of the service as the same client (the bootstrap batch).
    std::function<Reply(const std::string& method, const std::string& path, const Json& body)>
        dispatch;
};

using RouteContext = BasicRouteContext<StateStore, Json>;
// Read-only routes take it as `const ReadContext&`: the state, the account and the context
// itself are out of their reach for writing.
using ReadContext = BasicRouteContext<const StateStore, const Json>;

// A route's handler: it takes the writable context, or the read-only one
// (`Reply(const ReadContext&)`), which lets the route run under the shared lock.
class RouteHandler {
public:
    RouteHandler() = default;
    template <typename F>
    requires std::is_invocable_r_v<Reply, F&, RouteContext&> RouteHandler(F handler)
        : writer_(std::move(handler)) {}
    template <typename F>
    requires(std::is_invocable_r_v<Reply, F&, const ReadContext&> &&
             !std::is_invocable_r_v<Reply, F&, RouteContext&>) RouteHandler(F handler)
        : reader_(std::move(handler)) {}

    bool readsOnly() const { return static_cast<bool>(reader_); }
    Reply operator()(RouteContext& context) const;
    Reply operator()(const ReadContext& context) const;

private:
    std::function<Reply(RouteContext&)> writer_;
    std::function<Reply(const ReadContext&)> reader_;
};

enum class Access {
    open,    // no session needed; the client headers are checked
    session, // a valid bearer token needed
    bare,    // no header checks at all (the key route, fetched without headers)
};

struct Route {
    std::string method;
    std::string pattern; // "/order/{id}"
    Access access;
    RouteHandler handler;
    // The answer depends on nothing but the settings (no state, body or parameters): it is
    // built on the first call and served as it is after that.
    bool fixed = false;
    // The route only reads the state: it runs under the shared lock, beside other readers.
    // Its handler must take `const ReadContext&` (the service refuses to start otherwise).
    bool readOnly = false;
};

// Route groups, one per resource family.
void addAccountRoutes(std::vector<Route>& routes);
void addShopRoutes(std::vector<Route>& routes);
void addCommunityRoutes(std::vector<Route>& routes);
void addPublicRoutes(std::vector<Route>& routes);
void addBootstrapRoutes(std::vector<Route>& routes);

// Helpers shared by the route groups.
std::string newSessionToken(RouteContext& context, std::int64_t userId,
                            const std::string& deviceId);
Json& membershipOf(Json& user);
// The user's wallet: balance and the part still held (clearing), in cents.
Json& walletOf(Json& user);
// Adds days of membership from the later of now and the current end.
void extendMembership(Json& user, double days, bool paid);
Json membershipJson(const Json& user);
Json productCatalog();
// The platform prices of the service's rules: plan name -> {"windows_onetime": cents,
// "windows_onetime_usd": US cents}. The desktop price is 50 cents above the catalogue's, so a
// client that shows it is told apart from one that shows the plain price.
Json displayPriceTable();
Json publicBonusList();
std::optional<Json> productById(const std::string& id);
void seedNotices(StateStore& state);

} // namespace standin
