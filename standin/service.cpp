#include "service.h"

#include "crypto_util.h"
#include "json_access.h"

#include <corvalin/outside_text.h>
#include <iostream>
#include <set>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

constexpr const char* kApiPrefix = "/v1";

// Percent-decodes one path segment; none for a broken escape.
std::optional<std::string> decodeSegment(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// Split by hand: a string stream per request would copy the global locale, whose shared
// reference count every connection thread would then fight over.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto segment = path.substr(0, slash);
        if (!segment.empty())
            segments.emplace_back(segment);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return segments;
}

std::string bearerToken(const Call& call) {
    const std::string header = call.header("authorization");
    constexpr std::string_view kScheme = "Bearer ";
    if (header.size() <= kScheme.size() || header.compare(0, kScheme.size(), kScheme) != 0)
        return {};
    return header.substr(kScheme.size());
}

Reply faultReply(const Fault& fault) {
    switch (fault.action) {
    case Fault::Action::rateLimit:
        return envelope(429, 429, "Too many requests");
    case Fault::Action::oddBody:
        return Reply{fault.status, fault.body, fault.contentType, {}, fault.code};
    case Fault::Action::fail:
    case Fault::Action::slow:
        break;
    }
    return envelope(fault.status, fault.code, fault.message);
}

} // namespace

Service::Service(ServiceOptions options)
    : options_(std::move(options)), limiter_(options_.ratePerSecond, options_.rateBurst),
      guardedLimiter_(options_.guardedRatePerSecond, options_.guardedBurst),
      state_(options_.stateFile) {
    addAccountRoutes(routes_);
    addShopRoutes(routes_);
    addCommunityRoutes(routes_);
    addPublicRoutes(routes_);
    addBootstrapRoutes(routes_);
    state_.load();
    seedNotices(state_);
    if (options_.roomId) {
        state_.setRoomId(*options_.roomId);
    } else if (state_.roomId().empty()) {
        // 32 random bytes in base64: the form of the service's room identifiers.
        state_.setRoomId(base64(randomBytes(32)));
    }
    roomId_ = state_.roomId();
    // Read-only routes never create an account's membership record while reading: every
    // account has one from here on (accounts are made with one).
    for (auto& [key, user] : state_.users().items())
        membershipOf(user);
    for (const Route& route : routes_) {
        // The mark picks the shared lock; the handler's parameter type is what guarantees that
        // nothing is written under it, so the two must agree.
        if (route.readOnly != route.handler.readsOnly()) {
            throw std::logic_error(route.method + " " + route.pattern +
                                   (route.readOnly
                                        ? " is marked read-only but its handler can write"
                                        : " takes the read-only context but is not marked so"));
        }
        patterns_.push_back(splitPath(route.pattern));
        fixedAnswers_.push_back(std::make_unique<FixedAnswer>());
    }
    state_.save();
}

const std::string& Service::roomId() const {
    return roomId_;
}

bool Service::setRole(const std::string& account, const std::string& role) {
    std::lock_guard lock(mutex_);
    Json* user = state_.userByAccount(account);
    if (!user)
        return false;
    (*user)["role"] = role;
    state_.save();
    return true;
}

Service::Match Service::match(const std::string& method,
                              const std::vector<std::string>& segments) const {
    Match found;
    for (std::size_t r = 0; r < routes_.size(); ++r) {
        const auto& pattern = patterns_[r];
        if (pattern.size() != segments.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < pattern.size() && same; ++i)
            same = pattern[i].front() == '{' || pattern[i] == segments[i];
        if (!same)
            continue;
        found.pathKnown = true;
        if (routes_[r].method == method) {
            found.route = &routes_[r];
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                if (pattern[i].front() == '{')
                    found.params.push_back(segments[i]);
            }
            return found;
        }
    }
    return found;
}

Reply Service::checkClientHeaders(const Call& call) {
    const std::string room = call.header("x-room-id");
    if (room.empty() || !sameSecret(room, roomId_)) {
        return envelope(403, 403, "Forbidden: unknown room");
    }
    const std::string platform = call.header("x-platform");
    const auto& allowed = options_.settings.platforms;
    if (std::find(allowed.begin(), allowed.end(), platform) == allowed.end()) {
        return envelope(403, 403, "Forbidden: unsupported platform");
    }
    return Reply{0, {}, {}, {}, 0};
}

std::string Service::rateClient(const Call& call) {
    if (!limiter_.enabled())
        return {};
    // Only a token the service issued earns its own allowance: counting per bearer text would
    // let every made-up token start with a full bucket.
    if (const std::string token = bearerToken(call); !token.empty()) {
        std::string hash = sha256Hex(token);
        std::shared_lock lock(mutex_);
        if (state_.sessions().contains(hash))
            return "token:" + hash;
    }
    return "addr:" + call.remote;
}

bool Service::isGuarded(const Call& call) {
    // Each of these makes an account or checks a mailed code: a tighter allowance per address
    // stops mass guest sign-ups and code guessing (a fresh code would otherwise reset the
    // attempts).
    static const std::set<std::string> kGuarded{"/v1/auth/register", "/v1/auth/reset",
                                                "/v1/auth/delete"};
    return call.method == "POST" && kGuarded.contains(call.target);
}

Reply Service::handle(const Call& call) {
    Reply reply;
    if (call.body.size() > options_.maxBodyBytes) {
        reply = envelope(413, 413, "Request body too large");
    } else if (call.target.rfind(RuleSetFiles::kPathPrefix, 0) == 0) {
        // Rule-set files are fetched like any download: no client headers, no session.
        reply = ruleSets_.serve(call);
    } else if (call.target != kApiPrefix &&
               call.target.rfind(std::string(kApiPrefix) + "/", 0) != 0) {
        reply = envelope(404, 404, "Not found");
    } else {
        const auto now = std::chrono::steady_clock::now();
        if (!limiter_.allow(rateClient(call), now) ||
            (isGuarded(call) && !guardedLimiter_.allow("addr:" + call.remote, now))) {
            reply = envelope(429, 429, "Too many requests");
        } else {
            reply = route(call, call.target.substr(std::string(kApiPrefix).size()), nullptr,
                          Held::none);
        }
    }
    control_.log(call, reply.status, reply.code);
    return reply;
}

template <typename Context>
Reply Service::runHandler(const Route& target, Context& context, const std::string& path) {
    try {
        return target.handler(context);
    } catch (const ServiceFailure& failure) {
        return envelope(failure.status(), failure.code(), failure.what());
    } catch (const std::exception& error) {
        // The method and path are the client's: one line, whatever they hold.
        std::cerr << "[standin] "
                  << corvalin::outside::escapeControlCharacters(context.call.method + " " + path +
                                                                " failed: " + error.what())
                  << std::endl;
        return envelope(500, 500, "Internal server error");
    }
}

template <typename Context> std::optional<Reply> Service::attachSession(Context& context) {
    const auto& sessions = std::as_const(context.state).sessions();
    const auto session = sessions.find(context.tokenHash);
    if (session == sessions.end())
        return envelope(401, 401, "Invalid or expired token");
    context.user = context.state.userById(intMember(*session, "user"));
    if (!context.user)
        return envelope(401, 401, "Invalid or expired token");
    context.deviceId = textMember(*session, "device");
    return std::nullopt;
}

Reply Service::route(const Call& call, const std::string& path, const Json* bodyOverride,
                     Held held) {
    std::vector<std::string> segments;
    for (const auto& raw : splitPath(path)) {
        const auto decoded = decodeSegment(raw);
        if (!decoded)
            return envelope(400, 400, "Malformed path");
        segments.push_back(*decoded);
    }
    Match found = match(call.method, segments);
    if (!found.route) {
        return found.pathKnown ? envelope(405, 405, "Method not allowed")
                               : envelope(404, 404, "Not found");
    }
    const Route& target = *found.route;

    std::chrono::milliseconds delay{0};
    if (held == Held::none) {
        if (auto fault = control_.takeFault(call.method, target.pattern, path)) {
            if (fault->action != Fault::Action::slow)
                return faultReply(*fault);
            delay = fault->delay;
        }
    }

    // Everything up to here, and building fixed answers, needs no state: only the session
    // look-up and the route itself hold the state lock. A nested call runs under its caller's.
    if (target.access != Access::bare) {
        Reply refused = checkClientHeaders(call);
        if (refused.status != 0)
            return refused;
    }

    // A nested call reads its caller's body in place: request members are never copied.
    Json parsed = Json::object();
    if (!bodyOverride && call.method != "GET" && !call.body.empty()) {
        auto read = corvalin::outside::readJsonText<Json>(call.body, kMaxRequestNesting);
        if (read.fault == corvalin::outside::JsonFault::tooDeep)
            return envelope(400, 400, "The request body is nested too deeply");
        if (read.fault == corvalin::outside::JsonFault::malformed)
            return envelope(400, 400, "Malformed JSON body");
        parsed = std::move(read.value);
        if (!parsed.is_object())
            return envelope(400, 400, "The request body must be a JSON object");
    }
    const Json& body = bodyOverride ? *bodyOverride : parsed;

    if (target.fixed) {
        FixedAnswer& fixed = *fixedAnswers_[static_cast<std::size_t>(&target - routes_.data())];
        std::call_once(fixed.built, [&] {
            RouteContext context{call, body, found.params, state_, control_, options_.settings};
            fixed.reply = runHandler(target, context, path);
        });
        Reply reply = fixed.reply;
        reply.delay = delay;
        return reply;
    }
    std::string tokenHash;
    if (target.access == Access::session) {
        const std::string token = bearerToken(call);
        if (token.empty())
            return envelope(401, 401, "Authentication required");
        tokenHash = sha256Hex(token);
    }
    Reply reply = runLocked(target, call, body, found.params, path, tokenHash, held);
    reply.delay = delay;
    return reply;
}

Service::Dispatch Service::nestedDispatch(const Call& call, Held held) {
    return [this, &call, held](const std::string& method, const std::string& innerPath,
                               const Json& innerBody) {
        Call inner = call;
        inner.method = method;
        return route(inner, innerPath, &innerBody, held);
    };
}

Reply Service::runLocked(const Route& target, const Call& call, const Json& body,
                         const std::vector<std::string>& params, const std::string& path,
                         const std::string& tokenHash, Held held) {
    if (target.readOnly) {
        std::shared_lock lock(mutex_, std::defer_lock);
        if (held == Held::none)
            lock.lock();
        const StateStore& view = state_;
        ReadContext context{call, body, params, view, control_, options_.settings};
        context.tokenHash = tokenHash;
        if (target.access == Access::session) {
            if (auto refused = attachSession(context))
                return *refused;
        }
        context.dispatch = nestedDispatch(call, held == Held::none ? Held::shared : held);
        return runHandler(target, context, path);
    }

    // A route that writes cannot run inside a read-only one: the shared lock would let
    // readers see its changes half made.
    if (held == Held::shared) {
        std::cerr << "[standin] " << target.method << " " << target.pattern
                  << " writes and was called from a read-only route" << std::endl;
        return envelope(500, 500, "Internal server error");
    }
    std::unique_lock lock(mutex_, std::defer_lock);
    if (held == Held::none)
        lock.lock();
    RouteContext context{call, body, params, state_, control_, options_.settings};
    context.tokenHash = tokenHash;
    if (target.access == Access::session) {
        if (auto refused = attachSession(context))
            return *refused;
    }
    context.dispatch = nestedDispatch(call, Held::exclusive);
    Reply reply = runHandler(target, context, path);
    if (context.changed)
        state_.save();
    return reply;
}

} // namespace standin
