#include "connectivity_probe.h"

#include "plugins/channel_names.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace corvalin::plugins {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned kRouteReject = 0x0200; // RTF_REJECT
constexpr unsigned kInterfaceUp = 0x1;    // IFF_UP
constexpr unsigned kTunDevice = 0x0001;   // IFF_TUN
constexpr unsigned kTapDevice = 0x0002;   // IFF_TAP

// Hardware types (ARPHRD_*) that only tunnels use.
bool isTunnelHardware(int type) {
    switch (type) {
    case 768:   // IPIP, also VTI
    case 769:   // IPv6-in-IPv6
    case 776:   // SIT
    case 778:   // GRE
    case 823:   // IPv6 GRE
    case 65534: // no hardware header: tun, WireGuard
        return true;
    default:
        return false;
    }
}

// A small kernel file (sysfs attributes are one page at most) in one read: cheaper than a
// stream, and the check runs on every connect press.
std::optional<std::string> readSmallFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text(4096, '\0');
    ssize_t got = 0;
    do {
        got = ::read(fd, text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::optional<std::string> readFirstLine(const fs::path& path) {
    std::optional<std::string> text = readSmallFile(path);
    if (!text || text->empty())
        return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<unsigned long> parseNumber(const std::optional<std::string>& text, int base) {
    if (!text || text->empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(*text, &used, base);
        if (used != text->size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string deviceTypeFromUevent(const fs::path& path) {
    std::istringstream in(readSmallFile(path).value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVTYPE=", 0) == 0)
            return line.substr(8);
    }
    return {};
}

// The state comes first: loopback and an interface that is down count as no connection
// whatever else they are, so the rest of their files is not read (the check runs on every
// connect press).
InterfaceFacts readInterfaceFacts(const fs::path& dir) {
    InterfaceFacts facts;
    facts.name = dir.filename().string();
    if (facts.name == "lo")
        return facts;
    const auto flags = parseNumber(readFirstLine(dir / "flags"), 16).value_or(0);
    if (!(flags & kInterfaceUp))
        return facts;
    const auto operstate = readFirstLine(dir / "operstate").value_or("");
    facts.up = operstate == "up" || operstate == "unknown";
    if (!facts.up)
        return facts;
    facts.hardwareType = static_cast<int>(parseNumber(readFirstLine(dir / "type"), 10).value_or(0));
    facts.deviceType = deviceTypeFromUevent(dir / "uevent");
    std::error_code ec;
    facts.wireless = fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec);
    if (auto tunFlags = parseNumber(readFirstLine(dir / "tun_flags"), 16))
        facts.tunFlags = static_cast<unsigned>(*tunFlags);
    return facts;
}

// Lowest metric of a default route per interface, from both address families.
using DefaultRoutes = std::map<std::string, unsigned long>;

void addRoute(DefaultRoutes& routes, const std::string& iface, unsigned long metric) {
    if (iface == "lo")
        return;
    auto [it, inserted] = routes.emplace(iface, metric);
    if (!inserted)
        it->second = std::min(it->second, metric);
}

void readIpv4DefaultRoutes(const fs::path& file, DefaultRoutes& routes) {
    std::ifstream in(file);
    if (!in)
        throw ConnectivityCheckError("cannot read the routing table " + file.string());
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >>
              mask))
            continue;
        const auto routeFlags = parseNumber(flags, 16).value_or(0);
        if (destination != "00000000" || mask != "00000000")
            continue;
        if (!(routeFlags & kRouteUp) || (routeFlags & kRouteReject))
            continue;
        addRoute(routes, iface, parseNumber(metric, 10).value_or(0));
    }
}

// Missing when IPv6 is off; that is no error.
void readIpv6DefaultRoutes(const fs::path& file, DefaultRoutes& routes) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refcnt, use, flags,
            iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
              refcnt >> use >> flags >> iface))
            continue;
        if (destination != std::string(32, '0') || prefix != "00")
            continue;
        const auto routeFlags = parseNumber(flags, 16).value_or(0);
        if (!(routeFlags & kRouteUp) || (routeFlags & kRouteReject))
            continue;
        addRoute(routes, iface, parseNumber(metric, 16).value_or(0));
    }
}

} // namespace

std::optional<std::string> classifyInterface(const InterfaceFacts& facts,
                                             bool carriesDefaultRoute) {
    if (!facts.up || facts.name == "lo" || facts.hardwareType == 772 /* loopback */)
        return std::nullopt;
    const bool tun = facts.tunFlags && (*facts.tunFlags & kTunDevice);
    const bool tap = facts.tunFlags && (*facts.tunFlags & kTapDevice);
    if (tun || facts.deviceType == "wireguard" || isTunnelHardware(facts.hardwareType))
        return kKindVpn;
    if (!carriesDefaultRoute)
        return std::nullopt;
    if (tap)
        return kKindVpn; // a layer-2 VPN carrying the default route
    if (facts.wireless || facts.deviceType == "wlan")
        return kKindWifi;
    if (facts.deviceType == "wwan" || facts.hardwareType == 519 /* raw IP modems */)
        return kKindMobile;
    if (facts.deviceType == "bluetooth")
        return kKindBluetooth;
    if (facts.hardwareType == 1 /* Ethernet, also bridges, bonds, VLANs, veth */)
        return kKindEthernet;
    return kKindOther;
}

ConnectivityProbe::ConnectivityProbe(std::filesystem::path root) : root_(std::move(root)) {}

std::vector<std::string> ConnectivityProbe::currentKinds() const {
    DefaultRoutes routes;
    readIpv4DefaultRoutes(root_ / "proc/net/route", routes);
    readIpv6DefaultRoutes(root_ / "proc/net/ipv6_route", routes);

    const fs::path classDir = root_ / "sys/class/net";
    std::error_code ec;
    fs::directory_iterator entries(classDir, ec);
    if (ec)
        throw ConnectivityCheckError("cannot list the network interfaces in " + classDir.string());

    struct Ranked {
        bool hasRoute;
        unsigned long metric;
        std::string name;
        std::string kind;
    };
    std::vector<Ranked> ranked;
    for (const auto& entry : entries) {
        const InterfaceFacts facts = readInterfaceFacts(entry.path());
        const auto route = routes.find(facts.name);
        const bool hasRoute = route != routes.end();
        if (auto kind = classifyInterface(facts, hasRoute))
            ranked.push_back({hasRoute, hasRoute ? route->second : 0, facts.name, *kind});
    }
    // The preferred default route first; tunnels without one after the routed interfaces.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.hasRoute != b.hasRoute)
            return a.hasRoute;
        if (a.metric != b.metric)
            return a.metric < b.metric;
        return a.name < b.name;
    });
    std::vector<std::string> kinds;
    for (const auto& item : ranked) {
        if (std::find(kinds.begin(), kinds.end(), item.kind) == kinds.end())
            kinds.push_back(item.kind);
    }
    if (kinds.empty())
        kinds.push_back(kKindNone);
    return kinds;
}

} // namespace corvalin::plugins
