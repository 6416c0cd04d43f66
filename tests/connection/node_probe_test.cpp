// The node probe and the server list's TCP probe against loopback listeners: TCP only, TLS
// with the right and the wrong name, an untrusted chain, a refusing port, a full backlog (connect
// time-out), a TLS peer that never answers, and cancellation at each phase, with no socket or timer
// left.
#include "connection/probing/node_probe.h"
#include "loopback_nodes.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

using namespace corvalin::connection;
using connection_test::FullBacklogNode;
using connection_test::SilentNode;
using connection_test::TlsNode;
using corvalin::platform::ManualTimers;
using namespace std::chrono_literals;

void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class NodeProbe : public ::testing::Test {
protected:
    NodeProbe() {
        environment.timers = &timers;
        environment.extraCaCertificates = {connection_test::loopbackTls().ca};
    }
    ~NodeProbe() override {
        settle();
        EXPECT_EQ(liveProbeSockets(), 0) << "a probe left a socket behind";
        EXPECT_EQ(timers.pendingTimers(), 0u) << "a probe left a timer behind";
    }

    using Outcome = std::shared_ptr<testing_support::TaskOutcome<NodeProbeResult>>;

    Outcome start(std::uint16_t port, std::optional<std::string> sni,
                  std::string server = "127.0.0.1") {
        return testing_support::startTask(
            probeNode(server, port, handle, {"h2"}, std::move(sni), environment));
    }
    // Real time for the sockets; virtual time does not move.
    NodeProbeResult finish(const Outcome& outcome) {
        testing_support::waitFor([&] { return outcome->done; }, 10s);
        EXPECT_TRUE(outcome->done);
        return outcome->value.value_or(NodeProbeResult{});
    }

    ManualTimers timers;
    ProbeEnvironment environment;
    TaskCancelHandlePtr handle = std::make_shared<TaskCancelHandle>();
};

const NodeProbeResult kAborted{std::nullopt, std::nullopt, "aborted"};

TEST_F(NodeProbe, TcpOnlyNodeGivesItsLatencyAlone) {
    SilentNode node;
    const auto result = finish(start(node.port(), std::nullopt));
    EXPECT_TRUE(result.latency.has_value());
    EXPECT_EQ(result.tlsOk, std::nullopt);
    EXPECT_EQ(result.errorCode, std::nullopt);
}

TEST_F(NodeProbe, HandshakeWithTheRightNameIsOk) {
    TlsNode node;
    const auto result = finish(start(node.port(), "node.test"));
    EXPECT_TRUE(result.latency.has_value());
    EXPECT_EQ(result.tlsOk, true);
    EXPECT_EQ(result.errorCode, std::nullopt);
}

TEST_F(NodeProbe, HandshakeWithAnotherNameFailsWithTheLatency) {
    TlsNode node;
    const auto result = finish(start(node.port(), "other.test"));
    EXPECT_TRUE(result.latency.has_value());
    EXPECT_EQ(result.tlsOk, false);
    EXPECT_EQ(result.errorCode, "tls_error");
}

// The handshake context is shared between probes; it must follow the trusted roots of each
// probe and still check the chain and the name every time.
TEST_F(NodeProbe, HandshakeChecksTheChainAndTheNameOfEachProbe) {
    TlsNode node;
    const std::vector<QSslCertificate> extra{connection_test::loopbackTls().ca};
    struct Case {
        const char* what;
        std::vector<QSslCertificate> roots;
        std::string name;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"the extra root trusted", extra, "node.test", std::nullopt},
        {"the system roots alone", {}, "node.test", "tls_error"},
        {"an address the certificate does not name", extra, "127.0.0.1", "tls_error"},
        {"the extra root trusted again", extra, "node.test", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        environment.extraCaCertificates = c.roots;
        const auto result = finish(start(node.port(), c.name));
        EXPECT_TRUE(result.latency.has_value());
        EXPECT_EQ(result.tlsOk, !c.error);
        EXPECT_EQ(result.errorCode, c.error);
    }
}

TEST_F(NodeProbe, ImpossibleTargetsAndRefusalsAreTcpErrors) {
    const NodeProbeResult tcpError{std::nullopt, std::nullopt, "tcp_error"};
    EXPECT_EQ(finish(start(0, std::nullopt)), tcpError);
    EXPECT_EQ(finish(start(443, std::nullopt, "")), tcpError);
    EXPECT_EQ(finish(start(connection_test::refusingPort(), "node.test")), tcpError);
    EXPECT_EQ(finish(start(443, std::nullopt, "no-such-host.invalid")), tcpError);
}

TEST_F(NodeProbe, UnansweredConnectTimesOutAfterThreeSeconds) {
    FullBacklogNode node;
    auto outcome = start(node.port(), "node.test");
    testing_support::drainEvents(100ms);
    timers.advance(2999ms);
    settle();
    EXPECT_FALSE(outcome->done);
    timers.advance(1ms);
    EXPECT_EQ(finish(outcome), (NodeProbeResult{std::nullopt, std::nullopt, "tcp_timeout"}));
}

TEST_F(NodeProbe, SilentTlsPeerTimesOutAfterFourSecondsWithTheConnectLatency) {
    SilentNode node;
    auto outcome = start(node.port(), "node.test");
    ASSERT_TRUE(testing_support::waitFor([&] { return node.accepted() == 1; }));
    testing_support::drainEvents(50ms);
    timers.advance(3999ms);
    settle();
    EXPECT_FALSE(outcome->done);
    timers.advance(1ms);
    const auto result = finish(outcome);
    EXPECT_TRUE(result.latency.has_value());
    EXPECT_EQ(result.tlsOk, false);
    EXPECT_EQ(result.errorCode, "tls_timeout");
}

TEST_F(NodeProbe, FiredBeforeTheStartIsAbortedEvenForAnUnknownName) {
    handle->fireCancel();
    EXPECT_EQ(finish(start(443, "node.test", "no-such-host.invalid")), kAborted);
    EXPECT_EQ(finish(start(443, "node.test")), kAborted);
}

TEST_F(NodeProbe, FiringDuringResolutionAborts) {
    auto outcome = start(443, std::nullopt, "localhost");
    handle->fireCancel();
    EXPECT_EQ(finish(outcome), kAborted);
}

TEST_F(NodeProbe, FiringDuringTheConnectAborts) {
    FullBacklogNode node;
    auto outcome = start(node.port(), "node.test");
    testing_support::drainEvents(50ms);
    handle->fireCancel();
    EXPECT_EQ(finish(outcome), kAborted);
}

TEST_F(NodeProbe, FiringDuringTheHandshakeAbortsAndClosesBothSockets) {
    SilentNode node;
    auto outcome = start(node.port(), "node.test");
    ASSERT_TRUE(testing_support::waitFor([&] { return node.accepted() == 1; }));
    testing_support::drainEvents(20ms);
    EXPECT_EQ(liveProbeSockets(), 1);
    handle->fireCancel();
    EXPECT_EQ(finish(outcome), kAborted);
}

TEST_F(NodeProbe, ServerTcpProbeMeasuresAndGivesNoneOnFailure) {
    SilentNode node;
    auto ok =
        testing_support::startTask(tcpLatencyProbe("127.0.0.1", handle, node.port(), environment));
    testing_support::waitFor([&] { return ok->done; });
    EXPECT_TRUE(ok->value && *ok->value);
    auto refused = testing_support::startTask(
        tcpLatencyProbe("127.0.0.1", handle, connection_test::refusingPort(), environment));
    testing_support::waitFor([&] { return refused->done; });
    EXPECT_TRUE(refused->done);
    EXPECT_EQ(refused->value,
              std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
}

TEST_F(NodeProbe, ServerTcpProbeTimesOutAfterFourSeconds) {
    FullBacklogNode node;
    auto outcome =
        testing_support::startTask(tcpLatencyProbe("127.0.0.1", handle, node.port(), environment));
    testing_support::drainEvents(50ms);
    timers.advance(3999ms);
    settle();
    EXPECT_FALSE(outcome->done);
    timers.advance(1ms);
    testing_support::waitFor([&] { return outcome->done; });
    EXPECT_EQ(outcome->value,
              std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
}

} // namespace
