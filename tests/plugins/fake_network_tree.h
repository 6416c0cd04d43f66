#pragma once

// A fake sysfs/procfs tree for the connectivity probe: interfaces under sys/class/net and
// routing tables under proc/net, built in a scratch folder.

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

struct FakeInterface {
    std::string name;
    int type = 1;        // ARPHRD_ETHER
    std::string devtype; // uevent DEVTYPE
    bool wireless = false;
    std::optional<unsigned> tunFlags;
    bool up = true;
    std::string operstate = "up";
};

class FakeNetworkTree {
public:
    explicit FakeNetworkTree(std::filesystem::path root);

    void addInterface(const FakeInterface& iface);
    // An IPv4 default route (flags 0x0003: up, gateway) unless other flags are given.
    void addIpv4DefaultRoute(const std::string& iface, int metric, unsigned flags = 0x0003);
    void addIpv4Route(const std::string& iface, const std::string& destination,
                      const std::string& mask);
    void addIpv6DefaultRoute(const std::string& iface, int metric, unsigned flags = 0x00450003);

    const std::filesystem::path& root() const { return root_; }

private:
    void appendLine(const std::filesystem::path& file, const std::string& line);
    std::filesystem::path root_;
};

} // namespace testing_support
