#pragma once

#include "platform/json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvalin::connection {

// Rule-set files as the tunnel reads them: binary files named "<name>.srs" in the host's
// rule-set folder, which the configuration names by the relative path "rules/<name>".

// The file name of a rule-set entry: the last segment of its "url" path (the encoded path is
// split first, then that segment is percent-decoded) when it ends with ".srs" (exact case) and
// holds no "/", "\", "..", nor any control character, and is valid UTF-8. Query and fragment
// play no part. None otherwise, also for a "url" that is not a non-empty text or not a URL.
std::optional<std::string> ruleSetFileName(const Json& entry);

// At least 4 bytes, the first three "SRS"; the fourth is the format's version, not checked.
bool isBinaryRuleSet(std::string_view bytes);

// A regular file whose first bytes make `isBinaryRuleSet` hold. Any failure gives false; a
// FIFO or device under that name is never opened for reading.
bool isUsableRuleSetFile(const std::filesystem::path& path);

// The relative path the configuration names a rule-set file by.
std::string configRuleSetPath(const std::string& fileName);

// File name -> URL, in insertion order: setting a name again replaces its URL and keeps its
// first place.
class RuleSetUrlMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void set(const std::string& name, const std::string& url);
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    Json toJson() const;
    // Keeps the members whose key and value are both non-empty texts; none when `json` is not
    // an object.
    static std::optional<RuleSetUrlMap> fromJson(const Json& json);

    bool operator==(const RuleSetUrlMap&) const = default;

private:
    std::vector<Entry> entries_;
};

// The URL map of a configuration document: every object of "route" "rule_set", whatever its
// type, whose "url" is a non-empty text with a file name.
RuleSetUrlMap collectRuleSetUrls(const Json& document);

} // namespace corvalin::connection
