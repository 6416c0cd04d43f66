/*
 * Uses fresh probe results to move answering nodes to the front of urltest groups and failed ones
 * to the back. decideReorder works on the parsed config and names the promoted and failed tags, or
 * gives a code for why there is nothing to do. reorderUrltestMembers applies that outcome to a
 * copy of the JSON document and compares the copy with the original before handing it out. The
 * outcome carries the stage and the restricted groups, so both steps treat groups alike.
 */
#include "connection/probing/node_reordering.h"

#include "connection/probing/config_graph_validation.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <regex>
#include <set>

namespace corvalin::connection {

// Negative stages count as stage 0. From stage 2 on nothing is promoted, so a reorder can then
// only move failed nodes back.
std::size_t promotedCountForStage(int stage) {
    if (stage <= 0)
        return 3;
    if (stage == 1)
        return 6;
    return 0;
}

namespace {
// Lower sorts first: 0 answered, 1 has no fresh result, 2 did not answer. An unprobed node thus
// stays ahead of one known to fail.
int classOf(const OutboundNode& node, const ReachabilityMap& fresh) {
    auto found = fresh.find(healthKeyOf(node));
    if (found == fresh.end())
        return 1;
    return found->second.reachable ? 0 : 2;
}
} // namespace

// Answering nodes go by latency, the others by index within their class. A at 80 ms, B unprobed, C
// unreachable and D at 30 ms become D, A, B, C.
std::vector<OutboundNode> sortCandidates(std::vector<OutboundNode> candidates,
                                         const ReachabilityMap& fresh) {
    auto latencyOf = [&](const OutboundNode& node) {
        auto found = fresh.find(healthKeyOf(node));
        return found == fresh.end() ? 0 : found->second.latency.value_or(0);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const OutboundNode& a, const OutboundNode& b) {
                         const int classA = classOf(a, fresh);
                         const int classB = classOf(b, fresh);
                         if (classA != classB)
                             return classA < classB;
                         if (classA == 0 && latencyOf(a) != latencyOf(b))
                             return latencyOf(a) < latencyOf(b);
                         return a.index < b.index;
                     });
    return candidates;
}

// Only tags of two ASCII letters reach the predicate, in upper case: "de" asks about "DE", while
// "D1" and "Europe" count as unrestricted. An empty predicate restricts nothing.
bool isRestrictedCountryGroup(const std::string& tag, const CountryRestriction& isRestricted) {
    if (tag.size() != 2 || !isRestricted)
        return false;
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isLetter(tag[0]) || !isLetter(tag[1]))
        return false;
    std::string upper = tag;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return isRestricted(upper);
}

ReorderOutcome decideReorder(const std::string& entryTag,
                             const std::function<bool(const std::string&)>& isRestrictedGroup,
                             int stage, const OutboundConfig& config,
                             const ReachabilityMap& fresh) {
    auto notOk = [stage](const char* code) {
        ReorderOutcome outcome;
        outcome.code = code;
        outcome.stage = stage;
        return outcome;
    };
    if (!config.groupsByTag.count(entryTag))
        return notOk(reorder_codes::kEntryNotAGroup);
    // Worked out for every group, not just the entry, because the expansion below and the later
    // ranking of nested groups both consult it.
    std::set<std::string> restricted;
    for (const auto& [tag, group] : config.groupsByTag)
        if (isRestrictedGroup && isRestrictedGroup(tag))
            restricted.insert(tag);
    if (restricted.count(entryTag))
        return notOk(reorder_codes::kEntryLocked);
    const auto candidates = expandTagToNodes(
        config, entryTag, [&](const std::string& group) { return restricted.count(group) > 0; });
    if (candidates.empty())
        return notOk(reorder_codes::kNoCandidates);
    std::vector<OutboundNode> reachable;
    for (auto& node : sortCandidates(candidates, fresh))
        if (classOf(node, fresh) == 0)
            reachable.push_back(std::move(node));
    if (reachable.empty())
        return notOk(reorder_codes::kNothingReachable);
    ReorderOutcome outcome;
    // At stage 0 with two answering nodes this is 2, not 3, which keeps the loop inside the list.
    const std::size_t promote = std::min(promotedCountForStage(stage), reachable.size());
    for (std::size_t i = 0; i < promote; ++i)
        outcome.promotedTags.push_back(reachable[i].tag);
    // Covers the whole config, not just the candidates, so failed nodes also move back in groups
    // the entry does not lead to.
    for (const auto& node : config.nodes)
        if (classOf(node, fresh) == 2)
            outcome.failedTags.insert(node.tag);
    // Something is reachable at this point, so an empty promoted list means the stage promotes
    // none; without failed nodes no member would move.
    if (outcome.promotedTags.empty() && outcome.failedTags.empty())
        return notOk(reorder_codes::kNothingToReorder);
    outcome.ok = true;
    outcome.code = reorder_codes::kOk;
    outcome.stage = stage;
    outcome.restrictedGroups = std::move(restricted);
    return outcome;
}

namespace {

struct GroupRanker {
    const OutboundConfig& config;
    const std::map<std::string, std::int64_t>& promotedRank;
    const std::set<std::string>& restricted;
    std::map<std::string, std::int64_t> memo;

    // A node's rank is its place in the promoted list; a group takes the lowest rank among its
    // members, nested ones included, so ranks 4 and 1 give 1. A restricted group gets kNoRank even
    // with promoted nodes inside.
    std::int64_t rank(const std::string& tag, std::set<std::string>& visiting) {
        if (config.nodesByTag.count(tag)) {
            auto found = promotedRank.find(tag);
            return found == promotedRank.end() ? kNoRank : found->second;
        }
        auto group = config.groupsByTag.find(tag);
        if (group == config.groupsByTag.end() || restricted.count(tag))
            return kNoRank;
        if (auto known = memo.find(tag); known != memo.end())
            return known->second;
        // `visiting` holds the groups on the current path. Without this check two groups that list
        // each other would recurse without end.
        if (visiting.count(tag))
            return kNoRank; // a cycle ranks nothing
        visiting.insert(tag);
        std::int64_t best = kNoRank;
        for (const auto& member : group->second.members)
            best = std::min(best, rank(member, visiting));
        visiting.erase(tag);
        memo[tag] = best;
        return best;
    }
};

// Comparing as text is stricter than comparing values: 1 and 1.0 are equal as numbers but differ
// here.
std::string jsonText(const Json& value) {
    return value.dump();
}

} // namespace

ReorderedDocument reorderUrltestMembers(const Json& document, const ReorderOutcome& outcome) {
    const auto config = parseOutboundConfig(document);
    if (!config)
        return {ReorderedDocument::Kind::Declined, {}};
    // Tags the document does not have are skipped, and the first of a duplicate counts. Ranks keep
    // their index in the outcome, so gaps can occur; only their order matters.
    std::map<std::string, std::int64_t> promotedRank;
    for (std::size_t i = 0; i < outcome.promotedTags.size(); ++i)
        if (config->nodesByTag.count(outcome.promotedTags[i]) &&
            !promotedRank.count(outcome.promotedTags[i]))
            promotedRank[outcome.promotedTags[i]] = static_cast<std::int64_t>(i);
    // When false, nested groups keep the middle class below and only nodes move.
    const bool groupsTakePart = outcome.stage <= 1 && !promotedRank.empty();
    GroupRanker ranker{*config, promotedRank, outcome.restrictedGroups, {}};

    // Groups in the document's order.
    std::vector<const OutboundGroup*> groups;
    for (const auto& [tag, group] : config->groupsByTag)
        groups.push_back(&group);
    std::map<std::string, std::size_t> positionOf;
    const Json& outbounds = document["outbounds"];
    for (std::size_t i = 0; i < outbounds.size(); ++i)
        positionOf[outbounds[i]["tag"].get<std::string>()] = i;
    std::sort(groups.begin(), groups.end(), [&](const auto* a, const auto* b) {
        return positionOf[a->tag] < positionOf[b->tag];
    });

    std::map<std::string, std::vector<std::string>> noted;
    for (const OutboundGroup* group : groups) {
        if (group->type != "urltest")
            continue;
        // Sort key of one member: cls 0 goes to the front, 1 stays in the middle, 2 goes to the
        // back. `position` is the old index and keeps otherwise equal members in their old order.
        struct Place {
            int cls;
            std::int64_t rank;
            std::size_t position;
        };
        std::vector<Place> places;
        for (std::size_t i = 0; i < group->members.size(); ++i) {
            const std::string& member = group->members[i];
            Place place{1, 0, i};
            if (config->nodesByTag.count(member)) {
                if (auto found = promotedRank.find(member); found != promotedRank.end())
                    place = {0, found->second, i};
                else if (outcome.failedTags.count(member))
                    place = {2, 0, i};
            } else if (groupsTakePart && config->groupsByTag.count(member)) {
                std::set<std::string> visiting;
                if (const std::int64_t rank = ranker.rank(member, visiting); rank != kNoRank)
                    place = {0, rank, i};
            }
            places.push_back(place);
        }
        // Members a, b, c, d with d and b promoted in that order and a failed become d, b, c, a.
        std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
            if (a.cls != b.cls)
                return a.cls < b.cls;
            if (a.rank != b.rank)
                return a.rank < b.rank;
            return a.position < b.position;
        });
        bool moved = false;
        std::vector<std::string> members;
        for (std::size_t i = 0; i < places.size(); ++i) {
            // A list already in order is not noted, so a document where no group moves ends as
            // Unchanged without being copied.
            moved = moved || places[i].position != i;
            members.push_back(group->members[places[i].position]);
        }
        if (moved)
            noted[group->tag] = std::move(members);
    }
    if (noted.empty())
        return {ReorderedDocument::Kind::Unchanged, {}};

    Json copy = Json::parse(jsonText(document));
    for (auto& entry : copy["outbounds"]) {
        auto tag = entry.find("tag");
        if (tag == entry.end() || !tag->is_string())
            continue;
        if (auto found = noted.find(tag->get<std::string>()); found != noted.end())
            entry["outbounds"] = found->second;
    }
    if (!sameApartFromOutbounds(document, copy) ||
        !sameOutboundsApartFromMemberOrder(document["outbounds"], copy["outbounds"]))
        return {ReorderedDocument::Kind::Declined, {}};
    // Problems the document already had are tolerated; only a problem text that is new in the copy
    // declines it.
    const auto before = validateConfigGraph(document);
    const std::set<std::string> known(before.begin(), before.end());
    for (const auto& problem : validateConfigGraph(copy))
        if (!known.count(problem))
            return {ReorderedDocument::Kind::Declined, {}};
    return {ReorderedDocument::Kind::Reordered, std::move(copy)};
}

// Equal sizes plus every key of `before` found in `after` mean the same keys, so one direction is
// enough. The value of "outbounds" is not compared here; it only has to be present.
bool sameApartFromOutbounds(const Json& before, const Json& after) {
    if (!before.is_object() || !after.is_object() || before.size() != after.size())
        return false;
    for (const auto& [key, value] : before.items()) {
        auto found = after.find(key);
        if (found == after.end())
            return false;
        if (key != "outbounds" && jsonText(value) != jsonText(*found))
            return false;
    }
    return true;
}

// Entries are compared pairwise by position, so the outbounds themselves may not swap places. Only
// the member lists of urltest entries may differ in order.
bool sameOutboundsApartFromMemberOrder(const Json& before, const Json& after) {
    if (!before.is_array() || !after.is_array() || before.size() != after.size())
        return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Json& a = before[i];
        const Json& b = after[i];
        if (!a.is_object() || !b.is_object() || a.size() != b.size())
            return false;
        if (jsonText(a.value("tag", Json())) != jsonText(b.value("tag", Json())))
            return false;
        // Read from `a` alone; a different type in `b` fails the text comparison when the loop
        // reaches "type".
        const bool urltest = a.contains("type") && a["type"] == "urltest";
        for (const auto& [key, value] : a.items()) {
            auto found = b.find(key);
            if (found == b.end())
                return false;
            if (key == "outbounds" && urltest) {
                if (!value.is_array() || !found->is_array())
                    return false;
                std::vector<std::string> left, right;
                for (const auto& member : value)
                    left.push_back(jsonText(member));
                for (const auto& member : *found)
                    right.push_back(jsonText(member));
                // Sorting keeps repeats in the comparison: a, b, b against a, a, b fails, where
                // sets would be equal.
                std::sort(left.begin(), left.end());
                std::sort(right.begin(), right.end());
                if (left != right)
                    return false;
            } else if (jsonText(value) != jsonText(*found)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace corvalin::connection
