#pragma once

// Tells which kinds of network connection this machine has, from the kernel's view in
// sysfs and procfs: the interfaces that are up and carry a default route, classified by
// their device kind, plus every up tunnel device as "vpn". The file-system root is a
// parameter so that tests can hand in a tree of their own.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvalin::plugins {

class ConnectivityCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What sysfs tells about one network interface.
struct InterfaceFacts {
    std::string name;
    int hardwareType = 0;             // ARPHRD_* from "type"
    std::string deviceType;           // DEVTYPE from "uevent" ("wlan", "wwan", "bridge", ...)
    bool wireless = false;            // has "wireless" or "phy80211"
    std::optional<unsigned> tunFlags; // tun/tap devices: IFF_TUN 0x1, IFF_TAP 0x2
    bool up = false;                  // administratively up and operationally up (or unknown)
};

// The kind of one interface; none when it counts as no connection. Bridges, veth pairs,
// overlays and other virtual links without the default route count as nothing; one that
// carries the default route is this namespace's wired uplink ("ethernet").
std::optional<std::string> classifyInterface(const InterfaceFacts& facts, bool carriesDefaultRoute);

class ConnectivityProbe {
public:
    explicit ConnectivityProbe(std::filesystem::path root = "/");

    // The connection kinds, the one of the preferred default route first, each kind once;
    // {"none"} when there is no connection. Throws ConnectivityCheckError when the
    // kernel's tables cannot be read.
    std::vector<std::string> currentKinds() const;

private:
    std::filesystem::path root_;
};

} // namespace corvalin::plugins
