#include "rule_sets.h"

#include "json_access.h"

#include <httplib.h>

#include <algorithm>

namespace standin {
namespace {

constexpr const char* kBinaryType = "application/octet-stream";

RuleSetSwitch::Mode modeOf(const std::string& mode) {
    if (mode == "normal")
        return RuleSetSwitch::Mode::normal;
    if (mode == "slow")
        return RuleSetSwitch::Mode::slow;
    if (mode == "fail")
        return RuleSetSwitch::Mode::fail;
    if (mode == "oversized")
        return RuleSetSwitch::Mode::oversized;
    if (mode == "wrong_magic")
        return RuleSetSwitch::Mode::wrongMagic;
    throw ServiceFailure(400, "Unknown rule-set mode " + mode);
}

const char* nameOf(RuleSetSwitch::Mode mode) {
    switch (mode) {
    case RuleSetSwitch::Mode::normal:
        return "normal";
    case RuleSetSwitch::Mode::slow:
        return "slow";
    case RuleSetSwitch::Mode::fail:
        return "fail";
    case RuleSetSwitch::Mode::oversized:
        return "oversized";
    case RuleSetSwitch::Mode::wrongMagic:
        return "wrong_magic";
    }
    return "normal";
}

// The raw name after the prefix; none for a path that names no plain file.
std::optional<std::string> fileNameOf(const std::string& target) {
    const std::string prefix = RuleSetFiles::kPathPrefix;
    if (target.rfind(prefix, 0) != 0)
        return std::nullopt;
    std::string name = target.substr(prefix.size());
    if (name.empty() || name.find('/') != std::string::npos || name.find('%') != std::string::npos)
        return std::nullopt;
    return name;
}

Reply binary(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = kBinaryType;
    return reply;
}

} // namespace

RuleSetSwitch RuleSetSwitch::fromJson(const Json& json) {
    if (!json.is_object())
        throw ServiceFailure(400, "A rule-set switch is a JSON object");
    RuleSetSwitch value;
    value.name = textMember(json, "name", "*");
    if (value.name.empty())
        throw ServiceFailure(400, "\"name\" must name a file or be \"*\"");
    value.mode = modeOf(textMember(json, "mode", "normal"));
    value.delay = std::chrono::milliseconds(
        std::clamp<std::int64_t>(intMember(json, "delay_ms", 5000), 0, 120000));
    value.status =
        static_cast<int>(std::clamp<std::int64_t>(intMember(json, "status", 500), 100, 599));
    // Up to 256 MiB: enough to pass any client cap, small enough to build in memory.
    value.size = static_cast<std::size_t>(std::clamp<std::int64_t>(
        intMember(json, "size", static_cast<std::int64_t>(value.size)), 4, 256LL * 1024 * 1024));
    value.etag = boolMember(json, "etag", true);
    value.remaining = static_cast<int>(intMember(json, "times", -1));
    return value;
}

std::string RuleSetFiles::contentOf(const std::string& name, int version) {
    std::string body("SRS\x01", 4);
    body += "standin synthetic rule set " + name + " version " + std::to_string(version) +
            " - holds no rules\n";
    return body;
}

std::string RuleSetFiles::entityTagOf(const std::string& name, int version) {
    return "\"" + name + "-v" + std::to_string(version) + "\"";
}

std::optional<RuleSetSwitch> RuleSetFiles::takeSwitch(const std::string& name) {
    for (const std::string& key : {name, std::string("*")}) {
        const auto it = switches_.find(key);
        if (it == switches_.end())
            continue;
        RuleSetSwitch found = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            switches_.erase(it);
        return found;
    }
    return std::nullopt;
}

Reply RuleSetFiles::serve(const Call& call) {
    if (call.method != "GET")
        return envelope(405, 405, "Method not allowed");
    const auto name = fileNameOf(call.target);
    std::lock_guard lock(mutex_);
    const auto file = name ? files_.find(*name) : files_.end();
    if (file == files_.end())
        return envelope(404, 404, "Not found");
    ++file->second.requests;
    const auto active = takeSwitch(*name);
    const RuleSetSwitch behaviour = active.value_or(RuleSetSwitch{});
    const std::string etag = entityTagOf(*name, file->second.version);

    Reply reply;
    switch (behaviour.mode) {
    case RuleSetSwitch::Mode::fail:
        return binary(behaviour.status, "");
    case RuleSetSwitch::Mode::wrongMagic:
        reply = binary(200, "<html><body>Service unavailable</body></html>");
        reply.contentType = "text/html";
        return reply;
    case RuleSetSwitch::Mode::oversized: {
        std::string body = contentOf(*name, file->second.version);
        body.resize(behaviour.size, 'x');
        return binary(200, std::move(body));
    }
    case RuleSetSwitch::Mode::slow:
        reply.delay = behaviour.delay;
        break;
    case RuleSetSwitch::Mode::normal:
        break;
    }
    if (behaviour.etag && call.header("if-none-match") == etag) {
        Reply notModified = binary(304, "");
        notModified.delay = reply.delay;
        notModified.headers.emplace_back("ETag", etag);
        return notModified;
    }
    ++file->second.downloads;
    Reply answer = binary(200, contentOf(*name, file->second.version));
    answer.delay = reply.delay;
    if (behaviour.etag)
        answer.headers.emplace_back("ETag", etag);
    return answer;
}

void RuleSetFiles::setSwitch(RuleSetSwitch value) {
    std::lock_guard lock(mutex_);
    const std::string name = value.name;
    if (value.mode == RuleSetSwitch::Mode::normal && value.etag)
        switches_.erase(name);
    else
        switches_[name] = std::move(value);
}

void RuleSetFiles::bump(const std::string& name) {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (auto& [fileName, file] : files_) {
        if (name == "*" || name == fileName) {
            ++file.version;
            found = true;
        }
    }
    if (!found)
        throw ServiceFailure(404, "No such rule-set file");
}

void RuleSetFiles::reset() {
    std::lock_guard lock(mutex_);
    for (auto& [name, file] : files_)
        file = File{};
    switches_.clear();
}

Json RuleSetFiles::state() const {
    std::lock_guard lock(mutex_);
    Json files = Json::object();
    for (const auto& [name, file] : files_) {
        files[name] = Json{{"version", file.version},
                           {"etag", entityTagOf(name, file.version)},
                           {"requests", file.requests},
                           {"downloads", file.downloads}};
    }
    Json switches = Json::array();
    for (const auto& [name, value] : switches_) {
        switches.push_back(Json{{"name", name},
                                {"mode", nameOf(value.mode)},
                                {"etag", value.etag},
                                {"times", value.remaining}});
    }
    return Json{{"files", std::move(files)}, {"switches", std::move(switches)}};
}

void addRuleSetControl(httplib::Server& server, RuleSetFiles& files) {
    const auto answer = [](httplib::Response& response, const std::function<Reply()>& work) {
        Reply reply;
        try {
            reply = work();
        } catch (const ServiceFailure& failure) {
            reply = envelope(failure.status(), failure.code(), failure.what());
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    };
    const auto body = [](const httplib::Request& request) {
        Json json = parseRequestJson(request.body);
        if (!json.is_object())
            throw ServiceFailure(400, "The body must be a JSON object");
        return json;
    };
    server.Post("/control/rulesets", [&files, answer, body](const httplib::Request& request,
                                                            httplib::Response& response) {
        answer(response, [&] {
            files.setSwitch(RuleSetSwitch::fromJson(body(request)));
            return success(nullptr);
        });
    });
    server.Post("/control/rulesets/bump", [&files, answer, body](const httplib::Request& request,
                                                                 httplib::Response& response) {
        answer(response, [&] {
            files.bump(textMember(body(request), "name", "*"));
            return success(files.state());
        });
    });
    server.Get("/control/rulesets",
               [&files, answer](const httplib::Request&, httplib::Response& response) {
                   answer(response, [&] { return success(files.state()); });
               });
    server.Delete("/control/rulesets",
                  [&files, answer](const httplib::Request&, httplib::Response& response) {
                      answer(response, [&] {
                          files.reset();
                          return success(nullptr);
                      });
                  });
}

} // namespace standin
