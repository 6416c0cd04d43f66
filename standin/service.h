#pragma once

#include "control.h"
#include "rate_limiter.h"
#include "route_context.h"
#include "rule_sets.h"
#include "service_types.h"
#include "state_store.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace standin {

struct ServiceOptions {
    ServiceSettings settings;
    std::optional<std::string> stateFile;
    std::optional<std::string> roomId; // none: kept from the state file, else made fresh
    double ratePerSecond = 50;         // per client; 0 turns the limit off
    double rateBurst = 100;
    // Sign-ups, password resets and account deletions per address; 0 turns the limit off.
    double guardedRatePerSecond = 0.5;
    double guardedBurst = 20;
    std::size_t maxBodyBytes = 64 * 1024;
};

// The stand-in of the service's REST API: routing, the client header checks, sessions, rate
// limits, faults from the control endpoint, and the state behind every route. Independent of
// the HTTP library so tests can drive it directly. Thread-safe.
class Service {
public:
    explicit Service(ServiceOptions options);

    Reply handle(const Call& call);

    Control& control() { return control_; }
    RuleSetFiles& ruleSets() { return ruleSets_; }
    const ServiceSettings& settings() const { return options_.settings; }
    // Set once the listener is bound, before the first request.
    void setBaseUrl(const std::string& baseUrl) { options_.settings.baseUrl = baseUrl; }
    void setNodePorts(std::vector<int> ports) { options_.settings.nodePorts = std::move(ports); }
    const std::string& roomId() const;
    std::size_t maxBodyBytes() const { return options_.maxBodyBytes; }
    // Gives an account a role ("admin" lets it publish notices); false when there is no such
    // account (looked up by e-mail, then user name).
    bool setRole(const std::string& account, const std::string& role);
    // Changes an account's membership as the demo and the tests need it: "over_quota" (bool
    // or null to count again), "allowed_countries" (list or null), "expired" (true ends the
    // membership now), "config_revision" (integer: rotates the node credentials). False when
    // there is no such account; throws ServiceFailure(400) for a member of the wrong kind.
    bool setMembershipSwitch(const std::string& account, const Json& change);
    // Sets an account's wallet as the demo and the tests need it: "balance" and "held" (the
    // part still clearing), whole cents. False when there is no such account; throws
    // ServiceFailure(400) for a member of the wrong kind or a held part above the balance.
    bool setWalletSwitch(const std::string& account, const Json& change);
    // The support desk answers the account's ticket (the newest unless `ticketId` names one):
    // a message from "admin" and the status "admin_responded". False without such an account
    // or ticket.
    bool answerTicket(const std::string& account, std::optional<std::int64_t> ticketId,
                      const std::string& text);

private:
    struct Match {
        const Route* route = nullptr;
        std::vector<std::string> params;
        bool pathKnown = false;
    };
    // The state lock a route call already holds: a nested call (the bootstrap batch) runs
    // under its caller's.
    enum class Held { none, shared, exclusive };
    Match match(const std::string& method, const std::vector<std::string>& segments) const;
    Reply route(const Call& call, const std::string& path, const Json* bodyOverride, Held held);
    Reply checkClientHeaders(const Call& call);
    // Runs the route with the lock it needs: shared for a read-only route, else exclusive.
    Reply runLocked(const Route& target, const Call& call, const Json& body,
                    const std::vector<std::string>& params, const std::string& path,
                    const std::string& tokenHash, Held held);
    using Dispatch = decltype(RouteContext::dispatch);
    // Runs another route as the same client, under the lock the caller holds.
    Dispatch nestedDispatch(const Call& call, Held held);
    template <typename Context>
    static Reply runHandler(const Route& target, Context& context, const std::string& path);
    // Fills in the session's account and device; the answer to send when the token is unknown.
    template <typename Context> static std::optional<Reply> attachSession(Context& context);
    // Whom the rate limit counts: the session of a valid token, else the address.
    std::string rateClient(const Call& call);
    static bool isGuarded(const Call& call);

    ServiceOptions options_;
    std::vector<Route> routes_;
    Control control_;
    RuleSetFiles ruleSets_;
    RateLimiter limiter_;
    RateLimiter guardedLimiter_;
    // Guards state_: read-only routes share it, everything that writes holds it alone.
    std::shared_mutex mutex_;
    StateStore state_;
    std::string roomId_;                             // fixed once the state is loaded
    std::vector<std::vector<std::string>> patterns_; // the routes' patterns, split once
    struct FixedAnswer {
        std::once_flag built;
        Reply reply;
    };
    std::vector<std::unique_ptr<FixedAnswer>> fixedAnswers_; // one per route, used when fixed
};

} // namespace standin
