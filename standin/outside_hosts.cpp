/*
 * Plays the outside hosts through which the client finds the API, telling them apart by the Host
 * header of requests that reach one listener. For a known name, handle() counts the hit and copies
 * that host's mode and the seed data under mutex_, then answerFor() builds the reply from the
 * copies without the lock. An empty result means that the service itself must answer. The control
 * routes change the modes, the seed text and the redirect while requests run, and reset() puts the
 * starting state back. clientSettings() gives the client the addresses that answerFor()
 * recognises, so the two must change together.
 */
#include "outside_hosts.h"

#include "crypto_util.h"
#include "json_access.h"

#include <httplib.h>

#include <set>
#include <thread>

namespace standin {
namespace {

// These parts build both the paths under which the seed file is served and the default redirect of
// the short link, so changing one moves them all together.
const std::string kOrg = "haldrenmossvik";
const std::string kRepo = "assets";
const std::string kBranch = "master";
const std::string kFile = "api/endpoint.txt";

std::string host(const std::string& name) {
    return name + "." + OutsideHosts::kSuffix;
}

// handle() lower-cases the Host header before comparing, so a name with a capital letter here
// would never match.
const std::string kShortLink = host("short");
const std::string kRaw = host("raw");
const std::string kCdnMirror = host("cdn-mirror");
const std::string kTrace = host("trace");

// Gives proxy1 to proxy5. kindToHost() checks for the same digits, so a change of the range has to
// be made in both places.
std::vector<std::string> proxyHosts() {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i)
        names.push_back(host("proxy" + std::to_string(i)));
    return names;
}

std::string rawPath() {
    return "/" + kOrg + "/" + kRepo + "/" + kBranch + "/" + kFile;
}

// One base64 label per line in the order of seedLabels(), with a newline after the last line too.
std::string defaultSeedContent() {
    std::string content;
    for (const auto& label : OutsideHosts::seedLabels())
        content += base64(label) + "\n";
    return content;
}

Reply plain(int status, std::string body, std::string type = "text/plain; charset=utf-8") {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(type);
    return reply;
}

// Turns a short kind into a full host name: "raw" gives kRaw and "proxy3" gives the third proxy.
// Other text, such as a full host name or "proxy6", comes back unchanged, and setHostMode() then
// decides whether it is known.
std::string kindToHost(const std::string& kind) {
    if (kind == "shortLink")
        return kShortLink;
    if (kind == "raw")
        return kRaw;
    if (kind == "cdnMirror")
        return kCdnMirror;
    if (kind == "trace")
        return kTrace;
    if (kind.size() == 6 && kind.starts_with("proxy") && kind[5] >= '1' && kind[5] <= '5')
        return host(kind);
    return kind;
}

} // namespace

HostMode hostModeFromText(const std::string& text) {
    if (text == "up")
        return HostMode::up;
    if (text == "down")
        return HostMode::down;
    if (text == "slow")
        return HostMode::slow;
    if (text == "wrong")
        return HostMode::wrong;
    if (text == "huge")
        return HostMode::huge;
    throw ServiceFailure(400, "\"mode\" must be up, down, slow, wrong or huge");
}

OutsideHosts::OutsideHosts() {
    reset();
}

// The list is built on the first call and lives until the program ends, so callers may hold the
// reference.
const std::vector<std::string>& OutsideHosts::seedLabels() {
    static const std::vector<std::string> labels{"north", "south", "east"};
    return labels;
}

const std::vector<std::string>& OutsideHosts::fallbackLabels() {
    static const std::vector<std::string> labels{"fallback-a", "fallback-b", "fallback-c"};
    return labels;
}

// Gives 15 names: four fixed hosts, five proxies and six API names, one for each seed and fallback
// label. main() puts them in the TLS certificate, and handle() answers for no others.
std::vector<std::string> OutsideHosts::hostNames() {
    std::vector<std::string> names{kShortLink, kRaw, kCdnMirror, kTrace};
    for (const auto& proxy : proxyHosts())
        names.push_back(proxy);
    // Looping over pointers avoids copying the two label lists into the initializer list.
    for (const auto* labels : {&seedLabels(), &fallbackLabels()}) {
        for (const auto& label : *labels)
            names.push_back("api." + label + "." + kSuffix);
    }
    return names;
}

// Builds the discovery part of the client's settings. Each host name is mapped to the given host
// and port, so the client can use ordinary https URLs without a port and still reach the local
// listener.
Json OutsideHosts::clientSettings(const std::string& listenerAddress) {
    Json settings = Json::object();
    settings["seedDomainSuffix"] = kSuffix;
    Json fallbacks = Json::array();
    for (const auto& label : fallbackLabels())
        fallbacks.push_back(base64(label));
    settings["fallbackSeedLabels"] = fallbacks;
    settings["cdnTraceUrl"] = "https://" + kTrace + "/cdn-cgi/trace";
    settings["shortLinkUrl"] = "https://" + kShortLink + "/corvalin-seeds";
    settings["shortLinkServiceName"] = "Bitly";
    settings["rawFileHostBase"] = "https://" + kRaw;
    settings["cdnMirrorBase"] = "https://" + kCdnMirror;
    Json proxies = Json::array();
    for (const auto& proxy : proxyHosts())
        proxies.push_back("https://" + proxy);
    settings["proxyMirrorBases"] = proxies;
    settings["dnsCheckHost"] = "localhost";
    Json mappings = Json::object();
    for (const auto& name : hostNames())
        mappings[name] = listenerAddress;
    settings["hostMappings"] = mappings;
    return settings;
}

// Also serves the constructor, so a reset and a new object start from the same state. The hit
// counts are cleared along with the modes.
void OutsideHosts::reset() {
    std::lock_guard lock(mutex_);
    hosts_.clear();
    labels_.clear();
    hits_.clear();
    seedContent_ = defaultSeedContent();
    shortLinkLocation_.reset();
}

// Accepts a kind or a full name. API names are refused with a 404 because handle() reads their
// state from labels_, so an entry in hosts_ would have no effect. The checks use only fixed data
// and therefore run before the lock.
void OutsideHosts::setHostMode(const std::string& hostOrKind, HostMode mode,
                               std::chrono::milliseconds delay) {
    const std::string name = kindToHost(hostOrKind);
    const auto names = hostNames();
    if (std::find(names.begin(), names.end(), name) == names.end() || name.starts_with("api."))
        throw ServiceFailure(404, "No such outside host");
    std::lock_guard lock(mutex_);
    hosts_[name] = HostState{mode, delay};
}

// Sets the mode of one API name by its bare label, such as "north", whether it is a seed or a
// fallback label.
void OutsideHosts::setLabelMode(const std::string& label, HostMode mode,
                                std::chrono::milliseconds delay) {
    const auto& seeds = seedLabels();
    const auto& fallbacks = fallbackLabels();
    if (std::find(seeds.begin(), seeds.end(), label) == seeds.end() &&
        std::find(fallbacks.begin(), fallbacks.end(), label) == fallbacks.end()) {
        throw ServiceFailure(404, "No such API label");
    }
    std::lock_guard lock(mutex_);
    labels_[label] = HostState{mode, delay};
}

void OutsideHosts::setSeedContent(std::string content) {
    std::lock_guard lock(mutex_);
    seedContent_ = std::move(content);
}

void OutsideHosts::setShortLinkLocation(std::optional<std::string> location) {
    std::lock_guard lock(mutex_);
    shortLinkLocation_ = std::move(location);
}

// Returns a copy, so the caller can walk through the counts while requests keep adding to them.
std::map<std::string, int> OutsideHosts::hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

std::optional<Reply> OutsideHosts::handle(const Call& call) {
    std::string name = call.header("host");
    // Cuts the port, so "localhost:8443" becomes "localhost"; a header without a colon stays
    // whole.
    if (const auto colon = name.rfind(':'); colon != std::string::npos)
        name.erase(colon);
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    HostState state;
    std::string seeds;
    std::optional<std::string> location;
    // Every API request passes here: the fixed set of names is built once and checked before
    // the lock, so plain API calls never queue for it.
    static const std::set<std::string> kNames = [] {
        const auto names = hostNames();
        return std::set<std::string>(names.begin(), names.end());
    }();
    if (!kNames.contains(name))
        return std::nullopt; // the plain API (localhost, 127.0.0.1, other names)
    {
        std::lock_guard lock(mutex_);
        // Counted before the mode is looked at, so requests to a host that is down show up in the
        // hits as well.
        ++hits_[name];
        if (name.starts_with("api.")) {
            // Cuts the label out of "api.", label, dot and suffix. For "north" the length is 4 + 5
            // + 1 plus the suffix, and taking off 4, the suffix and 1 leaves 5. The name is in
            // kNames, so the subtraction cannot go below zero.
            const std::string label =
                name.substr(4, name.size() - 4 - std::string(kSuffix).size() - 1);
            if (const auto it = labels_.find(label); it != labels_.end())
                state = it->second;
        } else if (const auto it = hosts_.find(name); it != hosts_.end()) {
            state = it->second;
        }
        // Copied under the lock, so a control request that changes them meanwhile cannot disturb
        // the reply being built.
        seeds = seedContent_;
        location = shortLinkLocation_;
    }
    if (state.mode == HostMode::down) {
        Reply reply;
        reply.dropConnection = true;
        return reply;
    }
    auto reply = answerFor(name, call.target, state, seeds, location);
    // A reply made here carries its delay with it. An empty result has no place for one, so that
    // case sleeps in the calling thread below, after the lock is released.
    if (reply && state.mode == HostMode::slow)
        reply->delay = state.delay;
    if (!reply && state.mode == HostMode::slow) {
        // A slow API label: hold the service's own answer back by the same time.
        std::this_thread::sleep_for(state.delay);
    }
    return reply;
}

// Expects a name from hostNames(), with the down mode already dealt with. The path is compared
// whole, so a query string makes it a different path.
std::optional<Reply> OutsideHosts::answerFor(const std::string& name, const std::string& path,
                                             const HostState& state, const std::string& seeds,
                                             const std::optional<std::string>& location) {
    // Comes before the checks on name and path, so an API label in this mode also gets these
    // 262144 bytes instead of the service's answer.
    if (state.mode == HostMode::huge)
        return plain(200, std::string(256 * 1024, 'A'));
    const bool wrong = state.mode == HostMode::wrong;
    if (name.starts_with("api.")) {
        // Only the key request is spoiled; other paths of the same label still go to the service.
        if (wrong && path == "/v1/ed25519.pub") // an answer that is not the service's key
            return plain(200, R"({"code":0,"message":"ok","data":"no key here"})",
                         "application/json");
        return std::nullopt;
    }
    if (name == kTrace) {
        if (path != "/cdn-cgi/trace")
            return plain(404, "not found");
        return plain(200, wrong ? "<html>blocked</html>"
                                : "fl=1\nh=" + kTrace + "\nip=127.0.0.1\nloc=ZZ\ncolo=LCL\n");
    }
    // The path is not checked. In the wrong mode the answer is a 200 without a Location header, so
    // a set location plays no part.
    if (name == kShortLink) {
        Reply reply = plain(wrong ? 200 : 302, "<html>moved</html>", "text/html");
        if (!wrong)
            reply.headers.emplace_back(
                "Location", location.value_or("https://" + kRaw + "/" + kOrg + "/" + kRepo +
                                              "/refs/heads/" + kBranch + "/" + kFile));
        return reply;
    }
    // The seed file, at the address each kind of source uses.
    bool isSeedFile = false;
    // The raw host serves the file under the plain branch name and under refs/heads, the form used
    // by the default redirect.
    if (name == kRaw) {
        isSeedFile = path == rawPath() ||
                     path == "/" + kOrg + "/" + kRepo + "/refs/heads/" + kBranch + "/" + kFile;
    } else if (name == kCdnMirror) {
        isSeedFile = path == "/gh/" + kOrg + "/" + kRepo + "@" + kBranch + "/" + kFile;
    } else {
        isSeedFile = path == "/https://" + kRaw + rawPath();
    }
    if (!isSeedFile)
        return plain(404, "404: Not Found");
    // The length of 16 is given because the text contains zero bytes, at which a plain C string
    // would end.
    if (wrong)
        return plain(200, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                     "application/octet-stream");
    return plain(200, seeds);
}

// The handlers keep this pointer, so the object must outlive the server's use of them. They copy
// the helper lambdas, which are local to this method and gone once it returns.
void OutsideHosts::registerControl(httplib::Server& server) {
    // Runs the work and turns its result, or a ServiceFailure from the body checks or setters,
    // into the response. Other exceptions pass through to the server.
    const auto answer = [](httplib::Response& response, const std::function<Json()>& work) {
        try {
            const Reply reply = success(work());
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        } catch (const ServiceFailure& failure) {
            const Reply reply = envelope(failure.status(), failure.code(), failure.what());
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        }
    };
    const auto body = [](const httplib::Request& request) {
        Json parsed = parseRequestJson(request.body);
        if (!parsed.is_object())
            throw ServiceFailure(400, "The body must be a JSON object");
        return parsed;
    };
    // Gives 15 seconds when the key is absent; a negative or fractional number is a 400. The value
    // is checked for every mode, though only slow uses it.
    const auto delayOf = [](const Json& parsed) {
        const auto it = parsed.find("delay_ms");
        if (it == parsed.end())
            return std::chrono::milliseconds(15000);
        if (!it->is_number_integer() || *it < 0)
            throw ServiceFailure(400, "\"delay_ms\" must be a whole number");
        return std::chrono::milliseconds(it->get<std::int64_t>());
    };
    server.Post("/control/outside/host",
                [this, answer, body, delayOf](const httplib::Request& request,
                                              httplib::Response& response) {
                    answer(response, [&] {
                        const Json parsed = body(request);
                        setHostMode(textMember(parsed, "host"),
                                    hostModeFromText(textMember(parsed, "mode")), delayOf(parsed));
                        return Json(nullptr);
                    });
                });
    server.Post("/control/outside/label",
                [this, answer, body, delayOf](const httplib::Request& request,
                                              httplib::Response& response) {
                    answer(response, [&] {
                        const Json parsed = body(request);
                        setLabelMode(textMember(parsed, "label"),
                                     hostModeFromText(textMember(parsed, "mode")), delayOf(parsed));
                        return Json(nullptr);
                    });
                });
    server.Post("/control/outside/seed",
                [this, answer, body](const httplib::Request& request, httplib::Response& response) {
                    answer(response, [&] {
                        const Json parsed = body(request);
                        // The two keys are independent, and an absent one leaves its setting
                        // alone. A null location brings back the default redirect.
                        if (parsed.contains("content"))
                            setSeedContent(textMember(parsed, "content"));
                        if (parsed.contains("location")) {
                            setShortLinkLocation(
                                parsed["location"].is_null()
                                    ? std::nullopt
                                    : std::optional<std::string>(textMember(parsed, "location")));
                        }
                        return Json(nullptr);
                    });
                });
    server.Get("/control/outside/hits",
               [this, answer](const httplib::Request&, httplib::Response& response) {
                   answer(response, [&] {
                       Json out = Json::object();
                       for (const auto& [name, count] : hits())
                           out[name] = count;
                       return out;
                   });
               });
    server.Delete("/control/outside",
                  [this, answer](const httplib::Request&, httplib::Response& response) {
                      answer(response, [&] {
                          reset();
                          return Json(nullptr);
                      });
                  });
}

} // namespace standin
