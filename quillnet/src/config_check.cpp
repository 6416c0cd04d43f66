#include "config_check.h"

#include <corvalin/outside_json.h>
#include <corvalin/outside_text.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace quillnet {
namespace {

using nlohmann::json;

// Outbound types that carry no server of their own.
const std::set<std::string> kGroupTypes = {"selector", "urltest"};
const std::set<std::string> kLocalTypes = {"direct", "block", "dns"};

struct Refusal {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason) {
    throw Refusal{std::move(reason)};
}

// A name from the configuration inside a refusal, which the host logs: its control
// characters escaped, so that a tag cannot break the line.
std::string quoted(const std::string& text) {
    return "\"" + corvalin::outside::escapeControlCharacters(text) + "\"";
}

const json* member(const json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

const json& listMember(const json& object, const char* name, const std::string& where) {
    static const json empty = json::array();
    const json* list = member(object, name);
    if (!list || list->is_null())
        return empty;
    if (!list->is_array())
        refuse(where + quoted(name) + " is not a list");
    return *list;
}

std::string textMember(const json& object, const char* name) {
    const json* value = member(object, name);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

class Checker {
public:
    explicit Checker(std::filesystem::path workingFolder)
        : workingFolder_(std::move(workingFolder)) {}

    ConfigurationSummary check(const json& root) {
        if (!root.is_object())
            refuse("configuration is not a JSON object");
        ConfigurationSummary summary;
        const json& outbounds = listMember(root, "outbounds", "");
        const json& endpoints = listMember(root, "endpoints", "");
        collectTags(outbounds, "outbounds");
        collectTags(endpoints, "endpoints");
        for (const auto& outbound : outbounds)
            checkOutbound(outbound);
        for (const auto& endpoint : endpoints)
            checkDetour(endpoint, "endpoint");
        checkDns(root);
        refuseLoops(outbounds, endpoints);
        summary.ruleSets = checkRoute(root);
        for (const auto& outbound : outbounds) {
            const auto type = outbound.find("type");
            const auto tag = outbound.find("tag");
            const auto chosen = outbound.find("default");
            if (type != outbound.end() && *type == "selector" && tag != outbound.end() &&
                tag->is_string() && chosen != outbound.end() && chosen->is_string())
                summary.selectorDefaults.emplace_back(tag->get<std::string>(),
                                                      chosen->get<std::string>());
        }
        summary.outbounds = outbounds.size();
        summary.endpoints = endpoints.size();
        return summary;
    }

private:
    void collectTags(const json& list, const std::string& listName) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string where = listName + "[" + std::to_string(i) + "]";
            const json& entry = list[i];
            if (!entry.is_object())
                refuse(where + " is not an object");
            const std::string tag = textMember(entry, "tag");
            if (tag.empty())
                refuse(where + " has no tag");
            if (textMember(entry, "type").empty())
                refuse(where + " has no type");
            if (!tags_.insert(tag).second)
                refuse("tag " + quoted(tag) + " is used twice");
        }
    }

    void requireTag(const json* reference, const std::string& what) {
        if (!reference || reference->is_null())
            return;
        if (!reference->is_string() || !tags_.contains(reference->get<std::string>())) {
            refuse(what + " names no outbound" +
                   (reference->is_string() ? ": " + quoted(reference->get<std::string>()) : ""));
        }
    }

    void checkDetour(const json& entry, const std::string& kind) {
        requireTag(member(entry, "detour"),
                   kind + " " + quoted(textMember(entry, "tag")) + " detour");
    }

    void checkOutbound(const json& outbound) {
        const std::string tag = textMember(outbound, "tag");
        const std::string type = textMember(outbound, "type");
        checkDetour(outbound, "outbound");
        if (kGroupTypes.contains(type)) {
            const json& members = listMember(outbound, "outbounds", "group " + quoted(tag) + " ");
            if (members.empty())
                refuse("group " + quoted(tag) + " has no members");
            for (const auto& memberTag : members)
                requireTag(&memberTag, "group " + quoted(tag) + " member");
            requireTag(member(outbound, "default"), "group " + quoted(tag) + " default");
            return;
        }
        if (kLocalTypes.contains(type))
            return;
        if (textMember(outbound, "server").empty())
            refuse("node " + quoted(tag) + " has no server");
        const json* port = member(outbound, "server_port");
        if (!port || !port->is_number_integer() || port->get<int64_t>() < 1 ||
            port->get<int64_t>() > 65535) {
            refuse("node " + quoted(tag) + " has no server port");
        }
    }

    // Group members and detours lead from one outbound to the next: a path that comes back
    // (a group inside itself, a detour to itself or round a ring) would loop for ever.
    void refuseLoops(const json& outbounds, const json& endpoints) {
        std::map<std::string, std::vector<std::string>> next;
        const auto addDetour = [&](const json& entry) {
            if (const json* detour = member(entry, "detour"); detour && detour->is_string())
                next[textMember(entry, "tag")].push_back(detour->get<std::string>());
        };
        for (const auto& outbound : outbounds) {
            addDetour(outbound);
            if (kGroupTypes.contains(textMember(outbound, "type"))) {
                for (const auto& memberTag : listMember(outbound, "outbounds", "")) {
                    if (memberTag.is_string())
                        next[textMember(outbound, "tag")].push_back(memberTag.get<std::string>());
                }
            }
        }
        for (const auto& endpoint : endpoints)
            addDetour(endpoint);

        enum class Mark { Unseen, OnPath, Done };
        std::map<std::string, Mark> marks;
        // Iterative depth-first walk: a long chain must not exhaust the stack.
        for (const auto& [start, ignored] : next) {
            if (marks[start] != Mark::Unseen)
                continue;
            std::vector<std::pair<std::string, std::size_t>> path{{start, 0}};
            marks[start] = Mark::OnPath;
            while (!path.empty()) {
                auto& [tag, index] = path.back();
                const auto& targets = next[tag];
                if (index == targets.size()) {
                    marks[tag] = Mark::Done;
                    path.pop_back();
                    continue;
                }
                const std::string target = targets[index++];
                if (marks[target] == Mark::OnPath) {
                    const std::string& from = tag;
                    refuse(target == from ? "outbound " + quoted(from) + " leads to itself"
                                          : "outbounds " + quoted(target) + " and " + quoted(from) +
                                                " lead to each other in a loop");
                }
                if (marks[target] == Mark::Unseen) {
                    marks[target] = Mark::OnPath;
                    path.emplace_back(target, 0);
                }
            }
        }
    }

    void checkDns(const json& root) {
        const json* dns = member(root, "dns");
        if (!dns || !dns->is_object())
            return;
        for (const auto& server : listMember(*dns, "servers", "dns ")) {
            if (server.is_object())
                requireTag(member(server, "detour"), "dns server detour");
        }
    }

    std::size_t checkRoute(const json& root) {
        const json* route = member(root, "route");
        if (!route || route->is_null())
            return 0;
        if (!route->is_object())
            refuse("\"route\" is not an object");
        requireTag(member(*route, "final"), "route final");
        const json& rules = listMember(*route, "rules", "route ");
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].is_object()) {
                requireTag(member(rules[i], "outbound"),
                           "route rule " + std::to_string(i) + " outbound");
            }
        }
        const json& ruleSets = listMember(*route, "rule_set", "route ");
        for (const auto& ruleSet : ruleSets) {
            if (!ruleSet.is_object())
                refuse("a route rule set is not an object");
            const std::string tag = textMember(ruleSet, "tag");
            requireTag(member(ruleSet, "download_detour"),
                       "rule set " + quoted(tag) + " download detour");
            if (textMember(ruleSet, "type") == "local")
                checkLocalRuleSet(tag, textMember(ruleSet, "path"));
        }
        return ruleSets.size();
    }

    void checkLocalRuleSet(const std::string& tag, const std::string& path) {
        const std::string problem = "rule set " + quoted(tag) + ": " + quoted(path) +
                                    " is not a readable file inside the working folder";
        // A NUL would end the path early for the system, which would then check another file.
        if (path.empty() || path.find('\0') != std::string::npos)
            refuse(problem);
        std::error_code error;
        const auto folder = std::filesystem::weakly_canonical(workingFolder_, error);
        if (error)
            refuse(problem);
        const auto file = std::filesystem::weakly_canonical(folder / path, error);
        if (error)
            refuse(problem);
        const auto relative = file.lexically_relative(folder);
        if (relative.empty() || *relative.begin() == "..")
            refuse(problem);
        if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).good())
            refuse(problem);
    }

    std::filesystem::path workingFolder_;
    std::set<std::string> tags_;
};

} // namespace

ConfigurationCheck checkConfiguration(std::string_view text,
                                      const std::filesystem::path& workingFolder) {
    const auto read = corvalin::outside::readJsonText<json>(text);
    if (read.fault == corvalin::outside::JsonFault::tooDeep)
        return {std::nullopt, "configuration nests too deeply"};
    if (read.fault != corvalin::outside::JsonFault::none)
        return {std::nullopt, "configuration is not valid JSON"};
    const json& root = read.value;
    try {
        return {Checker(workingFolder).check(root), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, refusal.reason};
    }
}

} // namespace quillnet
