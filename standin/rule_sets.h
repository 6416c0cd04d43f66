#pragma once

#include "service_types.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace standin {

// What the control endpoint can make a rule-set download do.
struct RuleSetSwitch {
    enum class Mode { normal, slow, fail, oversized, wrongMagic };
    std::string name = "*"; // a file name such as "geoip-cn.srs", or "*" for every file
    Mode mode = Mode::normal;
    std::chrono::milliseconds delay{0};                   // slow: how long the head is held back
    int status = 500;                                     // fail: the status answered
    std::size_t size = std::size_t{64} * 1024 * 1024 + 1; // oversized: the body's length
    bool etag = true;                                     // false: answers carry no ETag
    int remaining = -1;                                   // answers left; -1 until cleared

    static RuleSetSwitch fromJson(const Json& json); // throws ServiceFailure(400) for bad input
};

// The rule-set files the configuration names ("<base>/rules/<name>.srs"): synthetic binary
// files that start with the format's magic ("SRS" and a version byte), each with a version
// the control endpoint can move on, an entity tag per version and 304 for a request that
// names the current one. They hold no rules: they exist for the client's download code.
// Thread-safe.
class RuleSetFiles {
public:
    static constexpr const char* kPathPrefix = "/rules/";

    // Answers GET (and HEAD) of "/rules/<name>"; 404 for a name it does not serve.
    Reply serve(const Call& call);

    void setSwitch(RuleSetSwitch value);
    // A new version of `name` (every file for "*"): new bytes and a new entity tag.
    void bump(const std::string& name);
    void reset();
    // Per file: version, entity tag, requests and 200 answers; the switches in force.
    Json state() const;

    // The bytes of a file's version, as the service serves them.
    static std::string contentOf(const std::string& name, int version);
    static std::string entityTagOf(const std::string& name, int version);

private:
    struct File {
        int version = 1;
        int requests = 0;
        int downloads = 0;
    };
    std::optional<RuleSetSwitch> takeSwitch(const std::string& name);

    mutable std::mutex mutex_;
    std::map<std::string, File> files_{{"geoip-cn.srs", {}}, {"geosite-cn.srs", {}}};
    std::map<std::string, RuleSetSwitch> switches_;
};

// The control routes of the rule-set files on the control endpoint:
// POST /control/rulesets (a switch), POST /control/rulesets/bump {"name"},
// GET /control/rulesets (state), DELETE /control/rulesets (versions and switches reset).
void addRuleSetControl(httplib::Server& server, RuleSetFiles& files);

} // namespace standin
