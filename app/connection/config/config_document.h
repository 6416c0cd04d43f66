#pragma once

#include "platform/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::connection {

// The tunnel configuration travels through the app as one text: standard base64 (with "="
// padding, no line breaks) of the UTF-8 bytes of a JSON object. Whoever reads it decodes it;
// whoever edits it decodes it, changes the object and encodes it again.

// Strict decoding: base64 in the standard or the URL-safe alphabet with padding (any other
// character, whitespace included, is an error), strict UTF-8, a JSON text whose top level is
// an object. None on any failure.
std::optional<Json> decodeConfigDocument(std::string_view encodedConfig);

// Compact JSON with every object's keys in their current order and only the escapes JSON
// requires (non-ASCII is written as it is), integers as integers; then standard base64 with
// padding. Throws only for a string member that is not valid UTF-8, which a decoded document
// never holds.
std::string encodeConfigDocument(const Json& document);

// Outbound types the app knows. Comparisons are exact.
bool isNodeType(std::string_view type);
bool isGroupType(std::string_view type);

// Tags the app names.
namespace config_tags {
inline constexpr const char* kProxy = "Proxy"; // the selector whose default is the user's choice
inline constexpr const char* kAuto = "auto";   // the choice when the user has chosen nothing
} // namespace config_tags

struct OutboundNode {
    std::string tag;
    std::string server;
    std::int64_t port = 0;          // at least 1
    std::optional<std::string> sni; // the TLS server name to probe with, see tlsServerNameOf
    std::vector<std::string> alpn;
    std::size_t index = 0; // position in the document's "outbounds", every entry counted

    bool operator==(const OutboundNode&) const = default;
};

struct OutboundGroup {
    std::string tag;
    std::string type;                 // "selector" or "urltest"
    std::vector<std::string> members; // document order; may name anything, or nothing known

    bool operator==(const OutboundGroup&) const = default;
};

// The outbounds the node selector works on. Built once, never changed afterwards.
struct OutboundConfig {
    std::vector<OutboundNode> nodes; // document order
    std::map<std::string, OutboundNode> nodesByTag;
    std::map<std::string, OutboundGroup> groupsByTag;
};

// None for a document the node selector must not work on: no "outbounds" list, an entry that
// is not an object, a missing, empty or non-text tag, a non-text type, a repeated tag, or a
// group whose "outbounds" is not a list of texts. A node entry without a usable server or port
// is only passed over.
std::optional<OutboundConfig> parseOutboundConfig(const Json& document);
std::optional<OutboundConfig> parseOutboundConfigText(std::string_view encodedConfig);

// The name a TLS handshake with the node should carry, or none when the node is only to be
// probed by TCP: TLS off or insecure, pinned certificates, reality or ECH, or an address
// without a "server_name".
std::optional<std::string> tlsServerNameOf(const Json& outbound, std::string_view server);
// The offered ALPN protocols of the outbound's "tls" (a list or one text), whether or not TLS
// is enabled.
std::vector<std::string> alpnOf(const Json& outbound);

using GroupSkip = std::function<bool(const std::string& groupTag)>;

// The nodes reachable from a group, depth-first in member order, each once. A tag that names
// no group (a node's own tag included) gives none; a group for which `skip` answers true is
// not expanded, the starting group included.
std::vector<OutboundNode> expandTagToNodes(const OutboundConfig& config, const std::string& tag,
                                           const GroupSkip& skip = {});

} // namespace corvalin::connection
