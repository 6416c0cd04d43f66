#include "connection/config/config_document.h"

#include "connection/config_text.h"
#include "platform/base64.h"

#include <array>
#include <cstdint>
#include <set>

namespace corvalin::connection {

namespace {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isTrue(const Json* value) {
    return value && value->is_boolean() && value->get<bool>();
}

bool isNonEmptyText(const Json* value) {
    return value && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// Only digits and dots: an IPv4 literal, or a bare number that no name lookup should see.
bool isDigitsAndDots(std::string_view server) {
    if (server.empty())
        return false;
    for (const char c : server) {
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A JSON number without fraction or exponent (an integer of the parser) greater than 0.
std::optional<std::int64_t> positivePort(const Json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto port = value->get<std::uint64_t>();
        if (port == 0 || port > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(port);
    }
    if (value->is_number_integer() && value->get<std::int64_t>() > 0)
        return value->get<std::int64_t>();
    return std::nullopt;
}

constexpr std::array<std::string_view, 8> kNodeTypes{"anytls",      "trojan",    "vless", "vmess",
                                                     "shadowsocks", "shadowtls", "http",  "socks"};

} // namespace

std::optional<Json> decodeConfigDocument(std::string_view encodedConfig) {
    const auto text = decodeConfigText(encodedConfig);
    if (!text)
        return std::nullopt;
    // Deeper nesting than any real configuration is refused before parsing, so that writing
    // the document back never recurses deep enough to exhaust the stack.
    Json document = readJson(*text);
    if (!document.is_object())
        return std::nullopt; // a discarded reading is not an object either
    return document;
}

std::string encodeConfigDocument(const Json& document) {
    return platform::encodeBase64(document.dump());
}

bool isNodeType(std::string_view type) {
    for (const auto known : kNodeTypes) {
        if (type == known)
            return true;
    }
    return false;
}

bool isGroupType(std::string_view type) {
    return type == "selector" || type == "urltest";
}

std::optional<OutboundConfig> parseOutboundConfig(const Json& document) {
    const Json* outbounds = member(document, "outbounds");
    if (!outbounds || !outbounds->is_array())
        return std::nullopt;
    OutboundConfig config;
    std::set<std::string> seenTags;
    std::size_t index = 0;
    for (const Json& entry : *outbounds) {
        const std::size_t position = index++;
        if (!entry.is_object())
            return std::nullopt;
        const Json* tagValue = member(entry, "tag");
        const Json* typeValue = member(entry, "type");
        if (!isNonEmptyText(tagValue) || !typeValue || !typeValue->is_string())
            return std::nullopt;
        const auto& tag = tagValue->get_ref<const std::string&>();
        const auto& type = typeValue->get_ref<const std::string&>();
        if (!seenTags.insert(tag).second)
            return std::nullopt;

        if (isGroupType(type)) {
            const Json* members = member(entry, "outbounds");
            if (!members || !members->is_array())
                return std::nullopt;
            OutboundGroup group{tag, type, {}};
            for (const Json& memberTag : *members) {
                if (!memberTag.is_string())
                    return std::nullopt;
                group.members.push_back(memberTag.get<std::string>());
            }
            config.groupsByTag.emplace(tag, std::move(group));
        } else if (isNodeType(type)) {
            const Json* server = member(entry, "server");
            const auto port = positivePort(member(entry, "server_port"));
            if (!isNonEmptyText(server) || !port)
                continue;
            const auto& serverText = server->get_ref<const std::string&>();
            OutboundNode node{tag,           serverText, *port, tlsServerNameOf(entry, serverText),
                              alpnOf(entry), position};
            config.nodesByTag.emplace(tag, node);
            config.nodes.push_back(std::move(node));
        }
    }
    return config;
}

std::optional<OutboundConfig> parseOutboundConfigText(std::string_view encodedConfig) {
    const auto document = decodeConfigDocument(encodedConfig);
    if (!document)
        return std::nullopt;
    return parseOutboundConfig(*document);
}

std::optional<std::string> tlsServerNameOf(const Json& outbound, std::string_view server) {
    const Json* tls = member(outbound, "tls");
    if (!tls || !tls->is_object() || !isTrue(member(*tls, "enabled")) ||
        isTrue(member(*tls, "insecure"))) {
        return std::nullopt;
    }
    // Pinned certificates, reality and ECH change what a plain handshake would prove: such a
    // node is probed by TCP only.
    for (const char* key :
         {"certificate", "certificate_path", "certificate_public_key_sha256", "reality", "ech"}) {
        if (tls->contains(key))
            return std::nullopt;
    }
    if (const Json* name = member(*tls, "server_name"); isNonEmptyText(name))
        return name->get<std::string>();
    if (server.find(':') != std::string_view::npos || isDigitsAndDots(server))
        return std::nullopt;
    return std::string(server);
}

std::vector<std::string> alpnOf(const Json& outbound) {
    const Json* tls = member(outbound, "tls");
    if (!tls || !tls->is_object())
        return {};
    const Json* alpn = member(*tls, "alpn");
    std::vector<std::string> protocols;
    if (alpn && alpn->is_array()) {
        for (const Json& protocol : *alpn) {
            if (protocol.is_string())
                protocols.push_back(protocol.get<std::string>());
        }
    } else if (isNonEmptyText(alpn)) {
        protocols.push_back(alpn->get<std::string>());
    }
    return protocols;
}

std::vector<OutboundNode> expandTagToNodes(const OutboundConfig& config, const std::string& tag,
                                           const GroupSkip& skip) {
    std::vector<OutboundNode> nodes;
    if (!config.groupsByTag.contains(tag))
        return nodes;
    std::set<std::string> visitedGroups;
    std::set<std::string> collected;
    // Depth-first with an explicit stack, so a long chain of groups cannot exhaust the stack.
    std::vector<std::string> pending{tag};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        if (const auto group = config.groupsByTag.find(current);
            group != config.groupsByTag.end()) {
            if (!visitedGroups.insert(current).second)
                continue;
            if (skip && skip(current))
                continue;
            const auto& members = group->second.members;
            for (auto member = members.rbegin(); member != members.rend(); ++member)
                pending.push_back(*member);
        } else if (const auto node = config.nodesByTag.find(current);
                   node != config.nodesByTag.end()) {
            if (collected.insert(current).second)
                nodes.push_back(node->second);
        }
    }
    return nodes;
}

} // namespace corvalin::connection
