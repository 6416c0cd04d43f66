#include "connection/probing/node_health.h"

namespace corvalin::connection {

std::string healthKeyOf(const OutboundNode& node) {
    return node.server + "|" + std::to_string(node.port) + "|" + node.sni.value_or("");
}

std::string nodeProbeTaskKey(const OutboundNode& node) {
    std::string alpn;
    for (const auto& protocol : node.alpn) {
        if (!alpn.empty())
            alpn += ",";
        alpn += protocol;
    }
    // The last field says the probe includes the handshake; every node probe does.
    return "node|" + healthKeyOf(node) + "|" + alpn + "|true";
}

} // namespace corvalin::connection
