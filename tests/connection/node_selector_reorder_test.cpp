// Pre-connect reordering, the start watchdog and the breaker in virtual time, with the
// selector's log lines compared exactly.
#include "connection/probing/node_reordering.h"
#include "node_selector_fixture.h"

namespace connection_test {
namespace {

// Spells out the whole line, so a test fixes every field at once. The three counts and the stage
// are all plain ints: stage comes first, then promoted, failed and nodes.
std::string connectLine(bool reordered, const std::string& reason, int stage, int promoted,
                        int failed, int nodes) {
    return "NodeSelection: connect: reordered=" + std::string(reordered ? "true" : "false") +
           " reason=" + reason + " stage=" + std::to_string(stage) +
           " promoted=" + std::to_string(promoted) + " failed-last=" + std::to_string(failed) +
           " nodes=" + std::to_string(nodes);
}

// Expects text that decodes and the tag of a group. A tag that no outbound carries gives an empty
// list.
std::vector<std::string> membersOf(const std::string& encoded, const std::string& group) {
    const auto document = decodeConfigDocument(encoded);
    for (const auto& outbound : (*document)["outbounds"])
        if (outbound["tag"] == group)
            return outbound["outbounds"].get<std::vector<std::string>>();
    return {};
}

class Reordering : public SelectorFixture {
protected:
    // "jp-5" is reached from "auto" only through "jp-group", and "us-6" not at all. Both still
    // count among the five nodes in the log lines.
    Reordering() {
        config = encodedDocument({
            groupOutbound("selector", "Proxy", {"auto", "US", "jp-group"}),
            groupOutbound("urltest", "auto", {"hk-1", "jp-2", "sg-3", "jp-group"}),
            groupOutbound("urltest", "jp-group", {"jp-5"}),
            groupOutbound("urltest", "US", {"us-6"}),
            groupOutbound("urltest", "empty", {}),
            nodeOutbound("hk-1", "hk1.test"),
            nodeOutbound("jp-2", "jp2.test"),
            nodeOutbound("sg-3", "sg3.test"),
            nodeOutbound("jp-5", "jp5.test"),
            nodeOutbound("us-6", "us6.test"),
        });
        storedConfig = config;
        answers["hk1.test"] = {unreachable()};
        // An "aborted" result leaves no health entry, so this node ranks between the reachable and
        // the failed ones.
        answers["jp2.test"] = {{std::nullopt, std::nullopt, "aborted"}}; // never measured
        answers["sg3.test"] = {reachableIn(20)};
        answers["jp5.test"] = {reachableIn(30)};
        answers["us6.test"] = {reachableIn(90)};
    }

    // A start of the decided configuration that the engine reports as "STARTING", then either
    // "STARTED" or down again; `starting` false skips "STARTING" (a soft failure).
    void startThen(bool comesUp, bool starting = true) {
        // Busy while still "STOPPED" is how a start request looks, before the engine has reported
        // anything.
        setStatus("STOPPED", true);
        if (starting)
            setStatus("STARTING", true);
        if (comesUp) {
            setStatus("STARTED");
        } else {
            // Falling back to "STOPPED" after "STARTING" counts as a hard failure, "INVALID"
            // without "STARTING" as a soft one.
            setStatus(starting ? "STOPPED" : "INVALID");
        }
    }
    // After a soft failure this also takes the status from "INVALID" back to "STOPPED".
    void stopTunnel() { setStatus("STOPPED"); }

    std::string config;
};

TEST_F(Reordering, EarlyEndingsLeaveTheTextAndLogTheirCode) {
    const std::string notBase64 = "not base64!";
    EXPECT_EQ(reorder(config), config);
    EXPECT_EQ(lastLine(), connectLine(false, "not-attached", 0, 0, 0, 0));
    attach();
    EXPECT_EQ(reorder(notBase64), notBase64);
    EXPECT_EQ(lastLine(), connectLine(false, "unparseable", 0, 0, 0, 0));
    // The substr(0, 0) leaves nothing of the encoded object, so the text is just the encoded list:
    // valid JSON, but not an object and so no configuration.
    const std::string list = encodeConfigDocument(Json::object()).substr(0, 0) + "WzFd"; // [1]
    EXPECT_EQ(reorder(list), list);
    EXPECT_EQ(lastLine(), connectLine(false, "unparseable", 0, 0, 0, 0));
    // An object without "outbounds" does parse, hence a different code from the two texts above.
    const std::string noOutbounds = encodeConfigDocument(Json{{"route", Json::object()}});
    EXPECT_EQ(reorder(noOutbounds), noOutbounds);
    EXPECT_EQ(lastLine(), connectLine(false, "no-nodes", 0, 0, 0, 0));
}

TEST_F(Reordering, DecisionCodesCarryTheStageAndNodeCount) {
    restrictedCountries = {"US"};
    attach();
    struct Case {
        std::optional<std::string> tag;
        const char* reason;
    };
    // All three cases report five nodes: the nodes are counted before the entry group is judged,
    // while the early endings report 0.
    for (const auto& [tag, reason] : std::vector<Case>{{"nowhere", "entry-not-a-group"},
                                                       {"US", "entry-locked"},
                                                       {"empty", "no-candidates"}}) {
        EXPECT_EQ(reorder(config, tag), config) << reason;
        EXPECT_EQ(lastLine(), connectLine(false, reason, 0, 0, 0, 5));
    }
    // An empty entry tag means "auto"; a document without "auto" then has no entry group.
    const std::string noAuto =
        encodedDocument({groupOutbound("urltest", "HK", {"a"}), nodeOutbound("a", "hk1.test")});
    // Only the node "a" is counted, not the group around it, so the line says nodes=1.
    EXPECT_EQ(reorder(noAuto, ""), noAuto);
    EXPECT_EQ(lastLine(), connectLine(false, "entry-not-a-group", 0, 0, 0, 1));
    // A three-letter group is never a country.
    restrictedCountries = {"USA"};
    EXPECT_NE(lastLine(), connectLine(false, "entry-locked", 0, 0, 0, 5));
}

TEST_F(Reordering, PromotesTheFastestAndDemotesTheFailedThroughNestedGroups) {
    attach();
    const std::string reordered = reorder(config);
    // Promoted are sg-3 (20 ms) and jp-5 (30 ms, inside "jp-group"); us-6 is reachable but not
    // below "auto" and does not count. The one failed node is hk-1.
    EXPECT_EQ(lastLine(), connectLine(true, "ok", 0, 2, 1, 5));
    // A nested group ranks by its best node, so "jp-group" stands at 30 ms, behind sg-3 at 20 ms.
    // The unmeasured jp-2 follows, and the failed hk-1 is last.
    EXPECT_EQ(membersOf(reordered, "auto"),
              (std::vector<std::string>{"sg-3", "jp-group", "jp-2", "hk-1"}));
    // Nothing but the member order changed; the selector keeps its order and default.
    auto before = *decodeConfigDocument(config);
    auto after = *decodeConfigDocument(reordered);
    EXPECT_TRUE(sameApartFromOutbounds(before, after));
    // The check above leaves the outbounds out, so the selector "Proxy", the first of them, is
    // compared on its own.
    EXPECT_EQ(after["outbounds"][0], before["outbounds"][0]);
}

TEST_F(Reordering, TargetOrderAlreadyInPlaceGivesTheInputByteForByte) {
    attach();
    const std::string once = reorder(config);
    EXPECT_EQ(reorder(once), once);
    // The counts tell what was moved, not what was measured: hk-1 is still unreachable, yet
    // failed-last is 0.
    EXPECT_EQ(lastLine(), connectLine(false, "order-unchanged", 0, 0, 0, 5));
}

TEST_F(Reordering, StageTwoOnlyMovesFailedNodesBack) {
    attach();
    // The decision must come before the start, because a start that comes up raises the stage
    // according to the decision made for it.
    reorder(config); // a reordered start that comes up: stage 1
    startThen(true);
    stopTunnel();
    reorder(config); // and again: stage 2
    startThen(true);
    stopTunnel();
    EXPECT_EQ(selector->stage(), 2);
    timers.advance(2s); // the tunnel-down sweep; the entries are fresh
    const std::string reordered = reorder(config);
    // At stage 2 no node is promoted, although sg-3 and jp-5 are reachable.
    EXPECT_EQ(lastLine(), connectLine(true, "ok", 2, 0, 1, 5));
    // The members that did not fail keep their configured order, so jp-2 stays ahead of the faster
    // sg-3; only hk-1 moves.
    EXPECT_EQ(membersOf(reordered, "auto"),
              (std::vector<std::string>{"jp-2", "sg-3", "jp-group", "hk-1"}));
    answers["hk1.test"] = {reachableIn(50)};
    // 61 s takes the entries past the 60 s limit, so the request below really probes and finds
    // hk-1 reachable.
    timers.advance(61s);
    runVoid(selector->probeIfStale("manual"));
    drive(100ms);
    EXPECT_EQ(reorder(config), config);
    // With hk-1 back no failed node is left to move. The unmeasured jp-2 is not taken for a failed
    // one.
    EXPECT_EQ(lastLine(), connectLine(false, "nothing-to-reorder", 2, 0, 0, 5));
}

TEST_F(Reordering, SortsByReachabilityLatencyThenPosition) {
    ReachabilityMap fresh{{"a|1|", NodeReachability::at(80)},
                          {"b|1|", NodeReachability::at(40)},
                          {"c|1|", NodeReachability::unreachable()},
                          {"d|1|", NodeReachability::at(40)},
                          {"e|1|", NodeReachability::at(120)}};
    std::vector<OutboundNode> nodes;
    // Six nodes, "a" to "f", with their index as position. The map has entries for five, so "f" is
    // the unmeasured one.
    for (std::size_t i = 0; i < 6; ++i)
        nodes.push_back({std::string(1, static_cast<char>('a' + i)),
                         std::string(1, static_cast<char>('a' + i)),
                         1,
                         std::nullopt,
                         {},
                         i});
    std::vector<std::string> order;
    for (const auto& node : sortCandidates(nodes, fresh))
        order.push_back(node.tag);
    // b and d tie at 40 ms and keep their positions, 1 before 3. Then come a (80), e (120), the
    // unmeasured f and the unreachable c.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "e", "f", "c"}));
}

TEST_F(Reordering, WaitsAtMostHalfASecondForTheCandidates) {
    // 3 s outlasts both the second driven by attach() and the wait of the decision, so no result
    // arrives in time.
    for (auto& [server, answer] : answers)
        answer.delay = 3s;
    attach(); // the app-open probes are still out
    const auto started = timers.monotonicNow();
    EXPECT_EQ(reorder(config), config);
    // Exact equality holds because reorder() stops advancing as soon as the task is done.
    EXPECT_EQ(timers.monotonicNow() - started, 500ms);
    EXPECT_EQ(lastLine(), connectLine(false, "nothing-reachable", 0, 0, 0, 5));
}

TEST_F(Reordering, GoesOnAsSoonAsEnoughCandidatesAnswer) {
    for (auto& [server, answer] : answers)
        answer.delay = 200ms;
    answers["jp2.test"] = {reachableIn(60), 200ms};
    // The selector is attached directly because the fixture's attach() would drive 1 s, and the
    // 200 ms answers would be in before the decision begins.
    selector->attach(context());
    settle();
    const auto started = timers.monotonicNow();
    const std::string reordered = reorder(config);
    // The answers arrive after 200 ms, so the decision ends well before its limit of 500 ms.
    EXPECT_LT(timers.monotonicNow() - started, 300ms);
    // jp-2 now has a result of 60 ms and makes the third promoted node, next to sg-3 and jp-5.
    EXPECT_EQ(lastLine(), connectLine(true, "ok", 0, 3, 1, 5));
    EXPECT_EQ(membersOf(reordered, "auto").front(), "sg-3");
}

TEST_F(Reordering, WithTheTunnelUpNothingReachableIsNotProbed) {
    // Set before attach() so that the "app-open" sweep stays off and the decision starts with an
    // empty store.
    status = "STARTED";
    attach();
    probed.clear();
    EXPECT_EQ(reorder(config), config);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(lastLine(), connectLine(false, "nothing-reachable", 0, 0, 0, 5));
}

TEST_F(Reordering, VpnInThePathSkipsTheDecision) {
    attach();
    // The fake kinds still say "wifi"; the event alone tells the selector about the VPN. The
    // measurements taken at attach are no reason to reorder now.
    selector->onSelectorNetworkChange({"wifi", "vpn"});
    EXPECT_EQ(reorder(config), config);
    EXPECT_EQ(lastLine(), connectLine(false, "vpn-in-path", 0, 0, 0, 5));
}

// The tests share one order of calls: reorder() makes the decision and arms the watch, then the
// status changes of startThen() settle it. Reversed, there would be no decision to judge the start
// by.
class Watchdog : public Reordering {};

TEST_F(Watchdog, TwoHardFailuresOpenTheBreakerForADay) {
    attach();
    reorder(config);
    startThen(false);
    EXPECT_EQ(lastLine(), "NodeSelection: reordered start did not come up (hard=1 soft=0)");
    // 100 s after the failure the selector still hands back the plain configuration, so that the
    // next start runs without its changes.
    drive(100s);
    EXPECT_EQ(reorder(config), config);
    EXPECT_EQ(lastLine(), connectLine(false, "retry-after-failed-start", 0, 0, 0, 5));
    startThen(false); // the retry is not counted: it was not reordered
    EXPECT_EQ(selector->hardFailures(), 1);
    // Together with the 100 s above this makes 121 s since the failure, and reordering is allowed
    // again.
    drive(21s);
    reorder(config);
    startThen(false);
    // Taken before time moves on: startThen() only runs queued work, so the clock still shows the
    // moment of the second failure.
    const auto until = timers.wallNow() + 24h;
    EXPECT_EQ(linesWith("reordered start")[1],
              "NodeSelection: reordered start did not come up (hard=2 soft=0)");
    EXPECT_EQ(lastLine(),
              "NodeSelection: breaker open: node selection off until " + formatBreakerTime(until));
    settle();
    // The stored number and the logged text must name the same moment, since a later selector
    // knows only the number.
    EXPECT_EQ(
        storedBreakerMs,
        std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count());
    // Opening the breaker sets the count back, so failures from before do not count again once it
    // closes.
    EXPECT_EQ(selector->hardFailures(), 0);
    EXPECT_EQ(reorder(config), config);
    // The breaker is asked before the text is looked at, hence nodes=0.
    EXPECT_EQ(lastLine(), connectLine(false, "breaker-open", 0, 0, 0, 0));

    // A new process keeps it closed until the stored time has passed.
    selector = std::make_unique<NodeSelector>(collaborators());
    attach();
    probed.clear();
    runVoid(selector->probeIfStale("manual"));
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(reorder(config), config);
    EXPECT_EQ(lastLine(), connectLine(false, "breaker-open", 0, 0, 0, 0));
    // `until` was reckoned before the second that attach() drove, so 24 h from here lies beyond
    // it.
    timers.advance(24h);
    EXPECT_FALSE(selector->isBreakerOpen());
    EXPECT_NE(reorder(config), config) << lastLine();
}

TEST_F(Watchdog, ThreeSoftFailuresOpenItButOneHardAndTwoSoftDoNot) {
    attach();
    auto failSoftly = [&] {
        // 121 s gets past the time after a failed start in which nothing is reordered. Without it
        // the next start would be a plain retry and not be counted.
        drive(121s);
        reorder(config);
        startThen(false, false);
        stopTunnel();
    };
    reorder(config);
    startThen(false);
    failSoftly();
    failSoftly();
    // Three failures in all, but the kinds are counted apart: one hard is below two, and two soft
    // are below three.
    EXPECT_FALSE(selector->isBreakerOpen());
    EXPECT_EQ(linesWith("did not come up").back(),
              "NodeSelection: reordered start did not come up (hard=1 soft=2)");
    failSoftly();
    EXPECT_TRUE(selector->isBreakerOpen());
}

TEST_F(Watchdog, StartsThatComeUpRaiseTheStageUntilTheTunnelStaysDown) {
    attach();
    reorder(config);
    startThen(true);
    EXPECT_EQ(selector->stage(), 1);
    stopTunnel();
    reorder(config);
    startThen(true);
    EXPECT_EQ(selector->stage(), 2);
    stopTunnel();
    // Half an hour with the tunnel down takes the stage from 2 back to 0.
    drive(1800s);
    reorder(config);
    // Only the stage is compared. The spaces around it keep the match to the whole field.
    EXPECT_NE(lastLine().find(" stage=0 "), std::string::npos);
}

TEST_F(Watchdog, AStartNotReorderedSetsStageTwoAndIsNotCounted) {
    attach();
    // The result already has the target order, so giving it back below leads to a decision that
    // changes nothing.
    const std::string once = reorder(config);
    stopTunnel();
    reorder(once); // order-unchanged
    // This start fails like a hard failure, but it ran a configuration the selector had not
    // changed, so the failure is not put down to reordering.
    startThen(false);
    EXPECT_EQ(selector->hardFailures(), 0);
    EXPECT_TRUE(linesWith("did not come up").empty());
    reorder(once);
    startThen(true);
    // A start that comes up without reordering goes straight to stage 2, while reordered starts
    // climb by one each time.
    EXPECT_EQ(selector->stage(), 2);
}

TEST_F(Watchdog, AStartLongAfterTheDecisionIsNotWatched) {
    attach();
    reorder(config);
    // 61 s between decision and start is too long for the two to belong together. The same failing
    // start right after the decision gives hard=1.
    drive(61s);
    startThen(false);
    EXPECT_EQ(selector->hardFailures(), 0);
    EXPECT_FALSE(selector->watchArmed());
}

TEST_F(Watchdog, TheTunnelGoingDownProbesOneAndAHalfSecondsLater) {
    // With the tunnel up at attach nothing is probed, so the store is empty and the later sweep
    // covers all five nodes.
    status = "STARTED";
    attach();
    probed.clear();
    setStatus("STOPPED");
    // Stops 10 ms short of the 1.5 s; the next 100 ms cross it.
    drive(1490ms);
    EXPECT_TRUE(probed.empty());
    drive(100ms);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 5/5 nodes (tunnel-down)");
}

TEST_F(Watchdog, VpnComingAndGoingAndNetworkChanges) {
    selector->onSelectorNetworkChange({"wifi"}); // the first event never raises the generation
    attach();
    EXPECT_EQ(selector->generation(), 0u);
    EXPECT_EQ(selector->health().size(), 4u); // jp-2 is never measured
    selector->onSelectorNetworkChange({"wifi", "vpn"});
    // A VPN coming up is no change of network: the generation stays. The entries go all the same,
    // because attach() recorded them within the last second.
    EXPECT_EQ(selector->generation(), 0u);
    EXPECT_TRUE(selector->health().empty()) << "entries of the last 5 s are dropped";
    drive(10s);
    selector->onSelectorNetworkChange({"wifi"});
    drive(1490ms);
    EXPECT_NE(lastLine(), "NodeSelection: probing 5/5 nodes (vpn-gone)");
    drive(100ms);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 5/5 nodes (vpn-gone)");
    // Here the underlying network changes from "wifi" to "ethernet". The generation becomes 1, not
    // 2 or 3, so neither the VPN's coming nor its going has raised it.
    selector->onSelectorNetworkChange({"ethernet"});
    EXPECT_EQ(selector->generation(), 1u);
    EXPECT_TRUE(selector->health().empty());
    drive(1600ms);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 5/5 nodes (network-changed)");
}

TEST_F(Watchdog, AStoreNotificationWithoutANewConfigurationProbesNothing) {
    attach();
    // Makes the entries old enough for a sweep to probe them. That nothing is probed below is then
    // due to the unchanged configuration, not to fresh entries.
    drive(61s);
    probed.clear();
    cacheListener();
    drive(100ms);
    EXPECT_TRUE(probed.empty());
    // No answer is set for x.test, so the probe fails by default; the line is written for the
    // sweep, whatever its outcome.
    storedConfig =
        encodedDocument({groupOutbound("urltest", "auto", {"x"}), nodeOutbound("x", "x.test")});
    cacheListener();
    drive(100ms);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 1/1 nodes (config-changed)");
}

// Runs without the fixture and therefore sets the time zone itself.
TEST(BreakerTime, LocalTimeWithMillisecondsAndMicrosecondsWhenThereAreAny) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::chrono::system_clock::time_point at{
        std::chrono::sys_days{std::chrono::year{2026} / 1 / 2}};
    // 3723456 ms are 3600 s, 120 s, 3 s and 456 ms, that is 01:02:03.456.
    EXPECT_EQ(formatBreakerTime(at + 3723456ms), "2026-01-02 01:02:03.456");
    // Microseconds beyond the full millisecond widen the fraction to six digits; without them it
    // has three, even when it is zero.
    EXPECT_EQ(formatBreakerTime(at + 3723456789us), "2026-01-02 01:02:03.456789");
    EXPECT_EQ(formatBreakerTime(at), "2026-01-02 00:00:00.000");
}

} // namespace
} // namespace connection_test
