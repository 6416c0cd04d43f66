#include "connection/probing/config_graph_validation.h"

#include "connection/config/config_document.h"

#include <map>
#include <set>
#include <utility>

namespace corvalin::connection {

namespace {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* listMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

// Only a non-empty text is a reference; anything else names nothing.
const std::string* referenceAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return nullptr;
    return &value->get_ref<const std::string&>();
}

struct Group {
    std::string tag;
    std::vector<std::string> members;
};

// Groups in the order of the outbound list; a later group with the same tag replaces the
// earlier one's members but keeps its place.
class GroupMap {
public:
    void put(const std::string& tag, std::vector<std::string> members) {
        if (const auto it = positions_.find(tag); it != positions_.end()) {
            groups_[it->second].members = std::move(members);
            return;
        }
        positions_.emplace(tag, groups_.size());
        groups_.push_back(Group{tag, std::move(members)});
    }
    const Group* find(const std::string& tag) const {
        const auto it = positions_.find(tag);
        return it == positions_.end() ? nullptr : &groups_[it->second];
    }
    const std::vector<Group>& inOrder() const { return groups_; }

private:
    std::vector<Group> groups_;
    std::map<std::string, std::size_t> positions_;
};

// A member list that is not a list of texts counts as empty.
std::vector<std::string> membersOf(const Json& entry) {
    std::vector<std::string> members;
    const Json* list = listMember(entry, "outbounds");
    if (!list)
        return members;
    for (const Json& value : *list) {
        if (!value.is_string())
            return {};
        members.push_back(value.get<std::string>());
    }
    return members;
}

class Validation {
public:
    explicit Validation(const Json& document) : document_(document) {}

    std::vector<std::string> run() {
        const Json* outbounds = listMember(document_, "outbounds");
        if (!outbounds)
            return {"outbounds-missing"};
        collectTags(*outbounds);
        checkOutbounds(*outbounds);
        checkCycles();
        checkPlaces();
        return std::move(problems_);
    }

private:
    void collectTags(const Json& outbounds) {
        for (const Json& entry : outbounds) {
            const Json* tag = member(entry, "tag");
            if (!tag || !tag->is_string()) {
                problems_.push_back("outbound-malformed");
                continue;
            }
            const auto& text = tag->get_ref<const std::string&>();
            if (!known_.insert(text).second)
                problems_.push_back("duplicate-tag:" + text);
            const Json* type = member(entry, "type");
            if (type && type->is_string() && isGroupType(type->get_ref<const std::string&>()))
                groups_.put(text, membersOf(entry));
        }
        if (const Json* endpoints = listMember(document_, "endpoints")) {
            for (const Json& endpoint : *endpoints) {
                const Json* tag = member(endpoint, "tag");
                if (tag && tag->is_string())
                    known_.insert(tag->get<std::string>());
            }
        }
    }

    void checkOutbounds(const Json& outbounds) {
        for (const Json& entry : outbounds) {
            const Json* tagValue = member(entry, "tag");
            if (!tagValue || !tagValue->is_string())
                continue;
            const auto& tag = tagValue->get_ref<const std::string&>();
            // A tag that names a group is checked with the group's recorded members (those
            // of the last entry under that tag) and this entry's own "default".
            if (const Group* group = groups_.find(tag))
                checkGroup(tag, group->members, entry);
            if (const std::string* detour = referenceAt(entry, "detour");
                detour && !known_.contains(*detour)) {
                problems_.push_back("missing-detour:" + tag + "->" + *detour);
            }
        }
    }

    void checkGroup(const std::string& tag, const std::vector<std::string>& members,
                    const Json& entry) {
        if (members.empty())
            problems_.push_back("empty-group:" + tag);
        const std::set<std::string> distinct(members.begin(), members.end());
        if (distinct.size() != members.size())
            problems_.push_back("duplicate-member:" + tag);
        for (const auto& name : members) {
            if (!known_.contains(name))
                problems_.push_back("missing-member:" + tag + "->" + name);
        }
        if (const std::string* fallback = referenceAt(entry, "default");
            fallback && !distinct.contains(*fallback)) {
            problems_.push_back("default-not-a-member:" + tag + "->" + *fallback);
        }
    }

    // Depth-first over the groups, with an explicit stack so a long chain of groups cannot
    // exhaust the call stack. A group entered again while it is still in progress is a cycle.
    void checkCycles() {
        enum class Mark { inProgress, done };
        std::map<std::string, Mark> marks;
        struct Frame {
            const Group* group;
            std::size_t next = 0;
        };
        for (const Group& start : groups_.inOrder()) {
            if (marks.contains(start.tag))
                continue;
            std::vector<Frame> stack{{&start}};
            marks[start.tag] = Mark::inProgress;
            while (!stack.empty()) {
                Frame& frame = stack.back();
                if (frame.next == frame.group->members.size()) {
                    marks[frame.group->tag] = Mark::done;
                    stack.pop_back();
                    continue;
                }
                const Group* next = groups_.find(frame.group->members[frame.next++]);
                if (!next)
                    continue;
                const auto mark = marks.find(next->tag);
                if (mark == marks.end()) {
                    marks[next->tag] = Mark::inProgress;
                    stack.push_back({next});
                } else if (mark->second == Mark::inProgress) {
                    problems_.push_back("cycle:" + next->tag);
                }
            }
        }
    }

    void checkReference(const Json& object, const char* key, const std::string& place) {
        if (const std::string* tag = referenceAt(object, key); tag && !known_.contains(*tag))
            problems_.push_back("dangling:" + place + "->" + *tag);
    }

    // Each object of the list: "detour", then "download_detour".
    void checkDetours(const Json* list, const std::string& base) {
        if (!list)
            return;
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            checkReference(entry, "detour", base + ".detour");
            checkReference(entry, "download_detour", base + ".download_detour");
        }
    }

    // Each rule's "outbound", then its nested "rules", at any depth, in document order.
    void checkRules(const Json* rules, const std::string& base) {
        if (!rules)
            return;
        std::vector<std::pair<const Json*, std::size_t>> stack{{rules, 0}};
        while (!stack.empty()) {
            auto& [list, next] = stack.back();
            if (next == list->size()) {
                stack.pop_back();
                continue;
            }
            const Json& rule = (*list)[next++];
            if (!rule.is_object())
                continue;
            checkReference(rule, "outbound", base + ".outbound");
            if (const Json* nested = listMember(rule, "rules"))
                stack.emplace_back(nested, 0);
        }
    }

    void checkPlaces() {
        const Json* route = member(document_, "route");
        if (route && route->is_object()) {
            checkReference(*route, "final", "route.final");
            checkRules(listMember(*route, "rules"), "route.rules");
            checkDetours(listMember(*route, "rule_set"), "route.rule_set");
        }
        const Json* dns = member(document_, "dns");
        if (dns && dns->is_object()) {
            checkDetours(listMember(*dns, "servers"), "dns.servers");
            checkRules(listMember(*dns, "rules"), "dns.rules");
        }
        checkDetours(listMember(document_, "endpoints"), "endpoints");
        checkDetours(listMember(document_, "inbounds"), "inbounds");
        checkDetours(listMember(document_, "services"), "services");
        const Json* ntp = member(document_, "ntp");
        if (ntp && ntp->is_object())
            checkReference(*ntp, "detour", "ntp.detour");
    }

    const Json& document_;
    std::set<std::string> known_;
    GroupMap groups_;
    std::vector<std::string> problems_;
};

} // namespace

std::vector<std::string> validateConfigGraph(const Json& document) {
    return Validation(document).run();
}

} // namespace corvalin::connection
