#include "connectivity_probe.h"
#include "fake_network_tree.h"
#include "network_change_source.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using namespace corvalin::plugins;
using testing_support::FakeInterface;
using testing_support::FakeNetworkTree;
using Kinds = std::vector<std::string>;

const FakeInterface kLoopback{.name = "lo", .type = 772, .operstate = "unknown"};
const FakeInterface kEthernet{.name = "enp3s0"};
const FakeInterface kWifi{.name = "wlp2s0", .devtype = "wlan", .wireless = true};
const FakeInterface kDockerBridge{.name = "docker0", .devtype = "bridge"};
const FakeInterface kVeth{.name = "veth1a2b3c"};
const FakeInterface kWireGuard{
    .name = "wg0", .type = 65534, .devtype = "wireguard", .operstate = "unknown"};
const FakeInterface kTun{.name = "tun0", .type = 65534, .tunFlags = 0x1001, .operstate = "unknown"};
const FakeInterface kTap{.name = "tap0", .tunFlags = 0x1002, .operstate = "unknown"};

struct Scenario {
    const char* name;
    std::function<void(FakeNetworkTree&)> build;
    Kinds expected;
};

class ConnectivityScenarios : public testing::TestWithParam<Scenario> {};

TEST_P(ConnectivityScenarios, ReportsTheKindsOfTheUsableConnections) {
    testing_support::TempDir dir;
    FakeNetworkTree tree(dir.path());
    tree.addInterface(kLoopback);
    GetParam().build(tree);
    EXPECT_EQ(ConnectivityProbe(tree.root()).currentKinds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ConnectivityScenarios,
    testing::Values(
        Scenario{"nothingAtAll", [](FakeNetworkTree&) {}, {"none"}},
        Scenario{"wifiWithContainerLinks",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kWifi);
                     t.addInterface(kDockerBridge);
                     t.addInterface(kVeth);
                     t.addIpv4DefaultRoute("wlp2s0", 600);
                     t.addIpv4Route("docker0", "000011AC", "0000FFFF");
                 },
                 {"wifi"}},
        Scenario{"onlyContainerLinksWithoutDefaultRoute",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kDockerBridge);
                     t.addInterface(kVeth);
                     t.addIpv4Route("docker0", "000011AC", "0000FFFF");
                 },
                 {"none"}},
        Scenario{"preferredRouteFirst",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kWifi);
                     t.addInterface(kEthernet);
                     t.addIpv4DefaultRoute("wlp2s0", 600);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"ethernet", "wifi"}},
        Scenario{"splitTunnelCountsWithoutDefaultRoute",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kEthernet);
                     t.addInterface(kWireGuard);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"ethernet", "vpn"}},
        Scenario{"fullTunnelCarriesTheDefaultRoute",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kWifi);
                     t.addInterface(kTun);
                     t.addIpv4DefaultRoute("wlp2s0", 600);
                     t.addIpv4DefaultRoute("tun0", 50);
                 },
                 {"vpn", "wifi"}},
        Scenario{"downInterfaceDoesNotCount",
                 [](FakeNetworkTree& t) {
                     auto eth = kEthernet;
                     eth.up = false;
                     t.addInterface(eth);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"none"}},
        Scenario{"noCarrierDoesNotCount",
                 [](FakeNetworkTree& t) {
                     auto eth = kEthernet;
                     eth.operstate = "down";
                     t.addInterface(eth);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"none"}},
        Scenario{"downTunnelDoesNotCount",
                 [](FakeNetworkTree& t) {
                     auto sit = FakeInterface{
                         .name = "sit0", .type = 776, .up = false, .operstate = "down"};
                     t.addInterface(sit);
                     t.addInterface(kEthernet);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"ethernet"}},
        Scenario{"ipv6OnlyDefaultRoute",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kWifi);
                     t.addIpv6DefaultRoute("wlp2s0", 1024);
                     t.addIpv6DefaultRoute("lo", 0xFFFFFFFF, 0x00200200); // unreachable route
                 },
                 {"wifi"}},
        Scenario{"rejectRouteIsNoDefaultRoute",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kEthernet);
                     t.addIpv4DefaultRoute("enp3s0", 100, 0x0201);
                 },
                 {"none"}},
        Scenario{"mobileBroadband",
                 [](FakeNetworkTree& t) {
                     t.addInterface({.name = "wwan0", .type = 519, .devtype = "wwan"});
                     t.addIpv4DefaultRoute("wwan0", 700);
                 },
                 {"mobile"}},
        Scenario{"bluetoothTethering",
                 [](FakeNetworkTree& t) {
                     t.addInterface({.name = "bnep0", .devtype = "bluetooth"});
                     t.addIpv4DefaultRoute("bnep0", 750);
                 },
                 {"bluetooth"}},
        Scenario{"pointToPointIsOther",
                 [](FakeNetworkTree& t) {
                     t.addInterface({.name = "ppp0", .type = 512, .operstate = "unknown"});
                     t.addIpv4DefaultRoute("ppp0", 0);
                 },
                 {"other"}},
        Scenario{"bridgedUplinkIsEthernet",
                 [](FakeNetworkTree& t) {
                     t.addInterface({.name = "br0", .devtype = "bridge"});
                     t.addInterface(kEthernet); // enslaved to br0, carries no route itself
                     t.addIpv4DefaultRoute("br0", 425);
                 },
                 {"ethernet"}},
        Scenario{"containerUplinkIsEthernet",
                 [](FakeNetworkTree& t) {
                     t.addInterface({.name = "eth0"}); // a veth inside a container
                     t.addIpv4DefaultRoute("eth0", 0);
                 },
                 {"ethernet"}},
        Scenario{"tapForVirtualMachinesDoesNotCount",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kTap);
                     t.addInterface(kEthernet);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                 },
                 {"ethernet"}},
        Scenario{"tapCarryingTheDefaultRouteIsVpn",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kTap);
                     t.addIpv4DefaultRoute("tap0", 50);
                 },
                 {"vpn"}},
        Scenario{"eachKindOnce",
                 [](FakeNetworkTree& t) {
                     t.addInterface(kEthernet);
                     t.addInterface({.name = "enp4s0"});
                     t.addInterface(kTun);
                     t.addInterface(kWireGuard);
                     t.addIpv4DefaultRoute("enp3s0", 100);
                     t.addIpv4DefaultRoute("enp4s0", 101);
                 },
                 {"ethernet", "vpn"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectivityProbe, AnUnreadableRoutingTableIsAnError) {
    testing_support::TempDir dir;
    FakeNetworkTree tree(dir.path());
    std::filesystem::remove(tree.root() / "proc/net/route");
    EXPECT_THROW(ConnectivityProbe(tree.root()).currentKinds(), ConnectivityCheckError);
}

TEST(ConnectivityProbe, MissingInterfaceListIsAnError) {
    testing_support::TempDir dir;
    FakeNetworkTree tree(dir.path());
    std::filesystem::remove_all(tree.root() / "sys");
    EXPECT_THROW(ConnectivityProbe(tree.root()).currentKinds(), ConnectivityCheckError);
}

TEST(ConnectivityProbe, NoIpv6TableIsFine) {
    testing_support::TempDir dir;
    FakeNetworkTree tree(dir.path());
    tree.addInterface(kEthernet);
    tree.addIpv4DefaultRoute("enp3s0", 100);
    std::filesystem::remove(tree.root() / "proc/net/ipv6_route");
    EXPECT_EQ(ConnectivityProbe(tree.root()).currentKinds(), (Kinds{"ethernet"}));
}

TEST(ConnectivityProbe, GarbageInTheTablesIsSkipped) {
    testing_support::TempDir dir;
    FakeNetworkTree tree(dir.path());
    tree.addInterface(kWifi);
    tree.addIpv4DefaultRoute("wlp2s0", 600);
    std::ofstream(tree.root() / "proc/net/route", std::ios::app) << "short line\n\xff\xfe\n";
    std::ofstream(tree.root() / "sys/class/net/wlp2s0/type") << "not a number\n";
    EXPECT_EQ(ConnectivityProbe(tree.root()).currentKinds(), (Kinds{"wifi"}));
}

TEST(ConnectivityProbe, RealSystemAnswersAList) {
    // The machine's own tables: whatever they say, the answer is a non-empty list.
    EXPECT_FALSE(ConnectivityProbe("/").currentKinds().empty());
}

TEST(RouteNetlinkSource, ListensWithoutPrivileges) {
    RouteNetlinkSource source;
    EXPECT_EQ(source.error(), "");
}

} // namespace
