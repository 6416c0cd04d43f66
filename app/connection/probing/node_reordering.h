#pragma once

// The pure half of the pre-connect reordering: which nodes to promote and demote, and the
// reordered document with its safety checks. No state, no time, no log.

#include "connection/config/config_document.h"
#include "connection/probing/node_health.h"
#include "platform/json.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvalin::connection {

// The outcome codes of a reorder decision, as logged after "reason=".
namespace reorder_codes {
inline constexpr const char* kOk = "ok";
inline constexpr const char* kBreakerOpen = "breaker-open";
inline constexpr const char* kNotAttached = "not-attached";
inline constexpr const char* kUnparseable = "unparseable";
inline constexpr const char* kNoNodes = "no-nodes";
inline constexpr const char* kRetryAfterFailedStart = "retry-after-failed-start";
inline constexpr const char* kVpnInPath = "vpn-in-path";
inline constexpr const char* kEntryNotAGroup = "entry-not-a-group";
inline constexpr const char* kEntryLocked = "entry-locked";
inline constexpr const char* kNoCandidates = "no-candidates";
inline constexpr const char* kNothingReachable = "nothing-reachable";
inline constexpr const char* kNothingToReorder = "nothing-to-reorder";
inline constexpr const char* kFilterDeclined = "filter-declined";
inline constexpr const char* kOrderUnchanged = "order-unchanged";
inline constexpr const char* kError = "error";
} // namespace reorder_codes

struct ReorderOutcome {
    bool ok = false;
    std::string code;
    int stage = 0;
    std::vector<std::string> promotedTags; // best first
    std::set<std::string> failedTags;
    std::set<std::string> restrictedGroups;
};

// How many reachable candidates a stage promotes: 3 at 0 (or less), 6 at 1, none at 2 (or more).
std::size_t promotedCountForStage(int stage);

// Candidates sorted by: fresh and reachable, then no fresh entry, then fresh and unreachable;
// reachable ones by latency; then by their position in the outbound list.
std::vector<OutboundNode> sortCandidates(std::vector<OutboundNode> candidates,
                                         const ReachabilityMap& fresh);

// True for a two-letter tag whose upper-case form the membership does not allow.
using CountryRestriction = std::function<bool(const std::string& countryCode)>;
bool isRestrictedCountryGroup(const std::string& tag, const CountryRestriction& isRestricted);

// The decision; no side effects.
ReorderOutcome decideReorder(const std::string& entryTag,
                             const std::function<bool(const std::string&)>& isRestrictedGroup,
                             int stage, const OutboundConfig& config, const ReachabilityMap& fresh);

// A rank that stands for "no rank".
inline constexpr std::int64_t kNoRank = std::int64_t{1} << 30;

// The document with the members of every urltest group in their target order: `document`
// itself (the same object) when no group changes, a reordered copy, or none when the copy
// fails a safety check (anything but member order changed, or a new graph problem).
struct ReorderedDocument {
    enum class Kind { Unchanged, Reordered, Declined } kind = Kind::Unchanged;
    Json document; // the reordered copy, only for Reordered
};
ReorderedDocument reorderUrltestMembers(const Json& document, const ReorderOutcome& outcome);

// Safety checks of the reordered copy.
bool sameApartFromOutbounds(const Json& before, const Json& after);
bool sameOutboundsApartFromMemberOrder(const Json& before, const Json& after);

} // namespace corvalin::connection
