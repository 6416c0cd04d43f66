#include "fake_network_tree.h"

#include <cstdio>
#include <fstream>

namespace testing_support {

namespace fs = std::filesystem;

FakeNetworkTree::FakeNetworkTree(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "sys/class/net");
    fs::create_directories(root_ / "proc/net");
    std::ofstream(root_ / "proc/net/route")
        << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    std::ofstream(root_ / "proc/net/ipv6_route");
}

void FakeNetworkTree::addInterface(const FakeInterface& iface) {
    const fs::path dir = root_ / "sys/class/net" / iface.name;
    fs::create_directories(dir);
    std::ofstream(dir / "type") << iface.type << "\n";
    std::ofstream uevent(dir / "uevent");
    if (!iface.devtype.empty())
        uevent << "DEVTYPE=" << iface.devtype << "\n";
    uevent << "INTERFACE=" << iface.name << "\n";
    if (iface.wireless)
        fs::create_directories(dir / "wireless");
    if (iface.tunFlags) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", *iface.tunFlags);
        std::ofstream(dir / "tun_flags") << text << "\n";
    }
    std::ofstream(dir / "flags") << (iface.up ? "0x1003" : "0x1002") << "\n";
    std::ofstream(dir / "operstate") << iface.operstate << "\n";
}

void FakeNetworkTree::addIpv4DefaultRoute(const std::string& iface, int metric, unsigned flags) {
    char line[256];
    std::snprintf(line, sizeof line, "%s\t00000000\t0102A8C0\t%04X\t0\t0\t%d\t00000000\t0\t0\t0",
                  iface.c_str(), flags, metric);
    appendLine(root_ / "proc/net/route", line);
}

void FakeNetworkTree::addIpv4Route(const std::string& iface, const std::string& destination,
                                   const std::string& mask) {
    appendLine(root_ / "proc/net/route",
               iface + "\t" + destination + "\t00000000\t0001\t0\t0\t0\t" + mask + "\t0\t0\t0");
}

void FakeNetworkTree::addIpv6DefaultRoute(const std::string& iface, int metric, unsigned flags) {
    char line[256];
    const std::string zeros(32, '0');
    std::snprintf(line, sizeof line,
                  "%s 00 %s 00 fe800000000000000000000000000001 %08x 00000001 00000000 %08x %8s",
                  zeros.c_str(), zeros.c_str(), metric, flags, iface.c_str());
    appendLine(root_ / "proc/net/ipv6_route", line);
}

void FakeNetworkTree::appendLine(const fs::path& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << "\n";
}

} // namespace testing_support
