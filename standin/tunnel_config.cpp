#include "tunnel_config.h"

#include "crypto_util.h"

#include <array>
#include <cctype>

namespace standin {
namespace {

struct Zone {
    const char* code; // lower case, as the server list names it
    const char* city;
    const char* country;
};

constexpr std::array<Zone, 5> kZones{{{"hk", "Hong Kong", "HK"},
                                      {"jp", "Tokyo", "JP"},
                                      {"sg", "Singapore", "SG"},
                                      {"us", "Los Angeles", "US"},
                                      {"de", "Frankfurt", "DE"}}};
constexpr int kServersPerZone = 2;

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string nodeTag(const Zone& zone, int index) {
    return upper(zone.code) + "-0" + std::to_string(index + 1);
}

// A per-account secret of the nodes; stable for the account, different between accounts.
std::string nodeSecret(std::int64_t userId, const std::string& what) {
    return sha256Hex("standin-node:" + std::to_string(userId) + ":" + what).substr(0, 32);
}

std::string uuidOf(const std::string& hex) {
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

Json tls(const std::string& serverName) {
    Json json = Json::object();
    json["enabled"] = true;
    json["server_name"] = serverName;
    json["alpn"] = Json::array({"h2", "http/1.1"});
    return json;
}

Json node(std::int64_t userId, const Zone& zone, int index, int port, int kind) {
    const std::string tag = nodeTag(zone, index);
    const std::string host =
        std::string(zone.code) + "-" + std::to_string(index + 1) + ".nodes.standin.test";
    Json json = Json::object();
    json["tag"] = tag;
    switch (kind % 4) {
    case 0:
        json["type"] = "vless";
        json["server"] = "127.0.0.1";
        json["server_port"] = port;
        json["uuid"] = uuidOf(nodeSecret(userId, tag));
        json["flow"] = "xtls-rprx-vision";
        json["tls"] = tls(host);
        break;
    case 1:
        json["type"] = "trojan";
        json["server"] = "127.0.0.1";
        json["server_port"] = port;
        json["password"] = nodeSecret(userId, tag);
        json["tls"] = tls(host);
        break;
    case 2:
        json["type"] = "shadowsocks";
        json["server"] = "127.0.0.1";
        json["server_port"] = port;
        json["method"] = "2022-blake3-aes-128-gcm";
        json["password"] = base64(nodeSecret(userId, tag).substr(0, 16));
        break;
    default:
        json["type"] = "vmess";
        json["server"] = "127.0.0.1";
        json["server_port"] = port;
        json["uuid"] = uuidOf(nodeSecret(userId, tag));
        json["security"] = "auto";
        json["tls"] = tls(host);
        break;
    }
    return json;
}

Json urltest(const std::string& tag, Json members) {
    Json json = Json::object();
    json["type"] = "urltest";
    json["tag"] = tag;
    json["outbounds"] = std::move(members);
    json["url"] = "https://www.gstatic.com/generate_204";
    json["interval"] = "3m";
    json["tolerance"] = 50;
    return json;
}

Json ruleSet(const std::string& tag, const std::string& base) {
    Json json = Json::object();
    json["tag"] = tag;
    json["type"] = "remote";
    json["format"] = "binary";
    json["url"] = base + "/" + tag + ".srs";
    json["download_detour"] = "direct-out";
    json["update_interval"] = "24h";
    return json;
}

} // namespace

Json serverList() {
    Json servers = Json::array();
    int id = 1;
    for (const Zone& zone : kZones) {
        for (int i = 0; i < kServersPerZone; ++i) {
            Json server = Json::object();
            server["id"] = id++;
            server["zone"] = zone.code;
            server["addr"] =
                std::string(zone.code) + "-" + std::to_string(i + 1) + ".nodes.standin.test";
            server["city"] = zone.city;
            server["country"] = zone.country;
            server["status"] = "active";
            server["premium"] = i == 1;
            server["created_at"] = "2025-01-01T00:00:00Z";
            server["updated_at"] = "2025-01-01T00:00:00Z";
            servers.push_back(std::move(server));
        }
    }
    return servers;
}

std::vector<std::string> tunnelNodeHostNames() {
    std::vector<std::string> names;
    for (const Zone& zone : kZones)
        for (int i = 0; i < kServersPerZone; ++i)
            names.push_back(std::string(zone.code) + "-" + std::to_string(i + 1) +
                            ".nodes.standin.test");
    return names;
}

Json tunnelConfiguration(std::int64_t userId, const std::string& ruleSetBase, bool global,
                         const std::vector<int>& nodePorts) {
    Json nodes = Json::array();
    Json allTags = Json::array();
    Json groups = Json::array();
    Json proxyMembers = Json::array({"auto"});
    int port = 24000;
    for (const Zone& zone : kZones) {
        Json members = Json::array();
        for (int i = 0; i < kServersPerZone; ++i) {
            const std::size_t index = static_cast<std::size_t>(port - 24000);
            Json entry = node(userId, zone, i, index < nodePorts.size() ? nodePorts[index] : port,
                              port - 24000);
            ++port;
            members.push_back(entry["tag"]);
            allTags.push_back(entry["tag"]);
            nodes.push_back(std::move(entry));
        }
        groups.push_back(urltest(upper(zone.code), std::move(members)));
        proxyMembers.push_back(upper(zone.code));
    }

    Json outbounds = Json::array();
    Json proxy = Json::object();
    proxy["type"] = "selector";
    proxy["tag"] = "Proxy";
    proxy["outbounds"] = proxyMembers;
    proxy["default"] = "auto";
    outbounds.push_back(std::move(proxy));
    outbounds.push_back(urltest("auto", allTags));
    for (Json& group : groups)
        outbounds.push_back(std::move(group));
    Json split = Json::object();
    split["type"] = "selector";
    split["tag"] = "DomesticSplit";
    split["outbounds"] = Json::array({"direct-out", "Proxy"});
    split["default"] = "direct-out";
    outbounds.push_back(std::move(split));
    for (Json& entry : nodes)
        outbounds.push_back(std::move(entry));
    outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct-out"}});
    outbounds.push_back(Json{{"type", "block"}, {"tag", "block-out"}});

    Json rules = Json::array();
    rules.push_back(Json{{"protocol", "dns"}, {"action", "hijack-dns"}});
    rules.push_back(Json{{"ip_is_private", true}, {"outbound", "direct-out"}});
    if (!global) {
        rules.push_back(Json{{"rule_set", Json::array({"geoip-cn", "geosite-cn"})},
                             {"outbound", "DomesticSplit"}});
    }
    Json route = Json::object();
    route["rules"] = std::move(rules);
    route["rule_set"] =
        Json::array({ruleSet("geoip-cn", ruleSetBase), ruleSet("geosite-cn", ruleSetBase)});
    route["final"] = "Proxy";
    route["auto_detect_interface"] = true;

    Json dns = Json::object();
    dns["servers"] =
        Json::array({Json{{"tag", "remote-dns"}, {"address", "tls://1.1.1.1"}, {"detour", "Proxy"}},
                     Json{{"tag", "local-dns"}, {"address", "local"}, {"detour", "direct-out"}}});
    dns["final"] = "remote-dns";

    Json tun = Json::object();
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["address"] = Json::array({"172.19.0.1/30"});
    tun["auto_route"] = true;
    tun["strict_route"] = true;
    tun["stack"] = "mixed";

    Json config = Json::object();
    config["log"] = Json{{"level", "info"}, {"timestamp", true}};
    config["dns"] = std::move(dns);
    config["inbounds"] = Json::array({std::move(tun)});
    config["outbounds"] = std::move(outbounds);
    config["route"] = std::move(route);
    config["experimental"] =
        Json{{"cache_file", Json{{"enabled", true}, {"path", "cache.db"}, {"store_rdrc", true}}}};
    return config;
}

} // namespace standin
