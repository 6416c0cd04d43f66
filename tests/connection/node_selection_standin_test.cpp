// Probing and reordering end to end against the stand-in's loopback nodes: the nodes of its
// tunnel configuration answer TLS with its certificate, and its control switches make single
// nodes refuse, stall or fail TLS.
#include "connection/probing/node_probe.h"
#include "connection/probing/node_selector.h"
#include "platform/base64.h"
#include "probe_nodes.h"
#include "test_helpers.h"
#include "tls_material.h"
#include "tunnel_config.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslCertificate>

namespace {

using namespace corvalin::connection;
using corvalin::platform::ManualTimers;
using namespace std::chrono_literals;
using Mode = standin::ProbeNodes::Mode;

void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class StandinNodes : public ::testing::Test {
protected:
    StandinNodes() {
        EXPECT_TRUE(nodes.start());
        environment.timers = &timers;
        environment.extraCaCertificates = {
            QSslCertificate(QByteArray::fromStdString(tls.caPem()), QSsl::Pem)};
        const auto document =
            standin::tunnelConfiguration(7, "https://127.0.0.1/rules", false, nodes.ports());
        encoded = corvalin::platform::encodeBase64(document.dump());
        config = *parseOutboundConfigText(encoded);
    }

    // `stalls`: the node never answers the handshake, so virtual time is moved past its limit.
    NodeProbeResult probe(std::size_t index, bool stalls = false) {
        const OutboundNode& node = config.nodes.at(index);
        auto outcome = testing_support::startTask(probeNode(node.server, node.port,
                                                            std::make_shared<TaskCancelHandle>(),
                                                            node.alpn, node.sni, environment));
        if (stalls) {
            testing_support::drainEvents(300ms); // connected, the handshake waiting
            timers.advance(4s);
        }
        testing_support::waitFor([&] { return outcome->done; }, 10s);
        return outcome->value.value_or(NodeProbeResult{});
    }

    standin::TlsMaterial tls = standin::TlsMaterial::create(standin::tunnelNodeHostNames());
    standin::ProbeNodes nodes{tls, static_cast<int>(standin::tunnelNodeHostNames().size())};
    ManualTimers timers;
    ProbeEnvironment environment;
    std::string encoded;
    OutboundConfig config;
};

TEST_F(StandinNodes, EachSwitchGivesItsProbeOutcome) {
    // The first node probes with TLS (its configuration names a server name).
    ASSERT_TRUE(config.nodes.at(0).sni.has_value());
    EXPECT_EQ(probe(0).tlsOk, true);
    nodes.setMode(0, Mode::refuse);
    EXPECT_EQ(probe(0).errorCode, "tcp_error");
    nodes.setMode(0, Mode::badTls);
    EXPECT_EQ(probe(0).errorCode, "tls_error");
    nodes.setMode(0, Mode::stall);
    const auto stalled = probe(0, true);
    EXPECT_EQ(stalled.errorCode, "tls_timeout");
    EXPECT_TRUE(stalled.latency.has_value());
    nodes.setMode(std::nullopt, Mode::up);
    EXPECT_EQ(probe(0).tlsOk, true);
}

TEST_F(StandinNodes, RefusingNodesGoToTheBackOfTheTestGroups) {
    nodes.setMode(0, Mode::refuse);
    nodes.setMode(1, Mode::badTls);
    NodeSelectorCollaborators collaborators = NodeSelectorCollaborators::real(nullptr);
    ProbeScheduler scheduler(timers, 6, 12s);
    collaborators.schedulerOf = [&]() -> ProbeScheduler& { return scheduler; };
    collaborators.probeRunner = [this](OutboundNode node, TaskCancelHandlePtr handle) {
        return probeNode(node.server, node.port, std::move(handle), node.alpn, node.sni,
                         environment);
    };
    collaborators.clock = &timers;
    collaborators.breakerLoader = []() -> QCoro::Task<std::optional<std::int64_t>> {
        co_return std::nullopt;
    };
    std::vector<std::string> lines;
    collaborators.logLine = [&](const std::string& line) { lines.push_back(line); };
    NodeSelector selector(collaborators);
    NodeSelectorContext context;
    context.statusText = [] { return std::string("STOPPED"); };
    context.isBusy = [] { return false; };
    context.encodedConfig = [this] { return std::optional<std::string>(encoded); };
    context.selectedZone = [] { return std::optional<std::string>(); };
    context.settingsReady = []() -> QCoro::Task<> { co_return; };
    context.isCountryRestricted = [](const std::string&) { return false; };
    context.fetchNativeStatus = []() -> QCoro::Task<std::string> { co_return "STOPPED"; };
    selector.attach(context);
    ASSERT_TRUE(testing_support::waitFor(
        [&] { return selector.health().size() == config.nodes.size(); }, 20s));

    auto outcome = testing_support::startTask(selector.reorderForConnect(encoded, "auto"));
    testing_support::waitFor([&] { return outcome->done; });
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(lines.back().substr(0, 55),
              "NodeSelection: connect: reordered=true reason=ok stage=");
    const auto document = *corvalin::connection::decodeConfigDocument(*outcome->value);
    std::vector<std::string> autoMembers;
    for (const auto& outbound : document["outbounds"])
        if (outbound["tag"] == "auto")
            autoMembers = outbound["outbounds"].get<std::vector<std::string>>();
    ASSERT_GE(autoMembers.size(), 2u);
    const std::set<std::string> lastTwo(autoMembers.end() - 2, autoMembers.end());
    EXPECT_EQ(lastTwo, (std::set<std::string>{config.nodes[0].tag, config.nodes[1].tag}));
    selector.detach();
    settle();
}

} // namespace
