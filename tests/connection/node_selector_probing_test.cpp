// The node selector's health store and probe sweeps in virtual time: the gates (no context,
// breaker, tunnel up or busy, the host's status before the first notification), one probe per
// health key, ages and generations, late and slept results, and going to the background.
#include "node_selector_fixture.h"

namespace connection_test {
namespace {

class Probing : public SelectorFixture {
protected:
    // "hk-1" is a member of two groups, yet the sweeps below count three nodes.
    Probing() {
        storedConfig = encodedDocument({
            groupOutbound("selector", "Proxy", {"auto", "HK"}),
            groupOutbound("urltest", "auto", {"hk-1", "jp-2", "sg-3"}),
            groupOutbound("urltest", "HK", {"hk-1"}),
            nodeOutbound("hk-1", "hk.test"),
            nodeOutbound("jp-2", "jp.test"),
            nodeOutbound("sg-3", "sg.test"),
        });
        answers["hk.test"] = {reachableIn(40)};
        answers["jp.test"] = {reachableIn(80)};
        answers["sg.test"] = {unreachable()};
    }
};

TEST_F(Probing, AttachProbesEveryNodeOnceAndStoresReachability) {
    attach();
    EXPECT_EQ(lines, (std::vector<std::string>{"NodeSelection: probing 3/3 nodes (app-open)"}));
    EXPECT_EQ(nativeQuestions, 1);
    const auto fresh = selector->freshReachability();
    ASSERT_EQ(fresh.size(), 3u);
    // The health key joins server and port with a last part that is empty here, because these
    // outbounds carry no further name.
    EXPECT_EQ(fresh.at("hk.test|443|"), NodeReachability::at(40));
    EXPECT_EQ(fresh.at("sg.test|443|"), NodeReachability::unreachable());
}

TEST_F(Probing, NothingIsProbedWithoutContextOrWithTheBreakerOpen) {
    // Before attach() there is no context, so this request ends without a probe or a log line.
    runVoid(selector->probeIfStale("manual"));
    // The breaker's end is stored as milliseconds since the epoch, one hour ahead. It must be set
    // before attach() so that the selector finds it when it loads the stored value.
    storedBreakerMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          (timers.wallNow() + 1h).time_since_epoch())
                          .count();
    attach();
    runVoid(selector->probeIfStale("manual"));
    drive(1s);
    EXPECT_TRUE(probed.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(Probing, TunnelUpOrBusyKeepsSweepsOff) {
    // Each pass closes one gate alone: the first has the tunnel up but not busy, the second is
    // down but busy.
    for (auto [text, isBusy] : {std::pair{"STARTED", false}, std::pair{"STOPPED", true}}) {
        status = text;
        busy = isBusy;
        attach();
        EXPECT_TRUE(probed.empty()) << text;
    }
}

TEST_F(Probing, HostSaysStartedBeforeTheFirstNotification) {
    // `status` still says "STOPPED", so only the host's answer can hold the sweep back.
    nativeStatus = "STARTED";
    nativeDelay = 100ms;
    selector->attach(context());
    settle();
    // A second request while the question is open does nothing.
    runVoid(selector->probeIfStale("manual"));
    drive(1s);
    EXPECT_EQ(nativeQuestions, 1);
    EXPECT_TRUE(probed.empty());
    runVoid(selector->probeIfStale("manual"));
    EXPECT_TRUE(probed.empty());
    setStatus("STOPPED"); // the controller speaks: from now on its word counts
    runVoid(selector->probeIfStale("manual"));
    drive(1s);
    EXPECT_EQ(probed.size(), 3u);
}

TEST_F(Probing, ASecondRequestWhileSettingUpSharesTheSweep) {
    nativeDelay = 100ms;
    selector->attach(context());
    settle();
    // Falls within the 100 ms in which the first sweep waits for the host. It adds no sweep, and
    // the single line keeps the first reason, "app-open".
    runVoid(selector->probeIfStale("second"));
    drive(1s);
    EXPECT_EQ(lines, (std::vector<std::string>{"NodeSelection: probing 3/3 nodes (app-open)"}));
}

TEST_F(Probing, NodesSharingServerPortAndNameShareOneProbe) {
    // Both tags lead to the same health key, so the log counts one node, not two.
    storedConfig = encodedDocument({groupOutbound("urltest", "auto", {"a", "b"}),
                                    nodeOutbound("a", "hk.test"), nodeOutbound("b", "hk.test")});
    attach();
    EXPECT_EQ(probed.size(), 1u);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 1/1 nodes (app-open)");
}

TEST_F(Probing, EntriesYoungerThanTheMaximumAgeAreNotProbedAgain) {
    attach();
    const auto recorded = selector->health().at("hk.test|443|").time;
    // Ages are counted from the recorded time because attach() has already used up nearly 1 s:
    // reaching 59 s takes an advance of only about 58 s.
    auto ageTo = [&](std::chrono::milliseconds age) {
        timers.advance(std::chrono::duration_cast<std::chrono::milliseconds>(recorded + age -
                                                                             timers.wallNow()));
    };
    probed.clear();
    ageTo(59s);
    runVoid(selector->probeIfStale("again"));
    EXPECT_TRUE(probed.empty());
    // The limit itself counts as old: 59 s is left alone, 60 s is probed again.
    ageTo(60s);
    runVoid(selector->probeIfStale("again"));
    drive(100ms);
    EXPECT_EQ(probed.size(), 3u);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 3/3 nodes (again)");
}

TEST_F(Probing, ResumeReprobesOnlyEntriesAtLeast450SecondsOld) {
    attach();
    drive(300s);
    probed.clear();
    selector->reprobeOnResume(AppLifecycleState::hidden);
    // The entries are about 301 s old here, too young for a resume though well past the 60 s that
    // suffice for a plain request.
    selector->reprobeOnResume(AppLifecycleState::resumed);
    drive(100ms);
    EXPECT_TRUE(probed.empty());
    selector->reprobeOnResume(AppLifecycleState::paused);
    // 300 s, 0.1 s and 150 s plus the rest of attach's second make about 451 s, just over the
    // limit.
    drive(150s);
    selector->reprobeOnResume(AppLifecycleState::resumed);
    drive(100ms);
    EXPECT_EQ(probed.size(), 3u);
    EXPECT_EQ(lastLine(), "NodeSelection: probing 3/3 nodes (app-resumed)");
}

TEST_F(Probing, ResultsAfterANetworkChangeOrTheTunnelComingUpAreDropped) {
    answers["hk.test"].delay = 500ms;
    // The first event only sets the starting point; without it the change to "ethernet" would be
    // the first and would not raise the generation.
    selector->onSelectorNetworkChange({"wifi"});
    selector->attach(context());
    drive(100ms);
    // Comes at 100 ms, while the answer of hk.test is due at 500 ms. That answer then belongs to
    // generation 0 and must not enter the emptied store.
    selector->onSelectorNetworkChange({"ethernet"}); // generation 1, the store emptied
    drive(600ms);
    EXPECT_EQ(selector->generation(), 1u);
    EXPECT_FALSE(selector->health().count("hk.test|443|"));

    // With the 600 ms above this makes 1.6 s, past the wait that follows a network change.
    timers.advance(1s); // the "network-changed" sweep
    drive(100ms);
    // The new probe of hk.test needs 500 ms and has had about 100 ms, so it is still running when
    // the start request arrives.
    setStatus("STOPPED", true); // a start request: the running probes lose their meaning
    drive(1s);
    EXPECT_FALSE(selector->health().count("hk.test|443|"));
}

TEST_F(Probing, AProbeAcrossASleepStoresNothingButStillNotifies) {
    int notified = 0;
    selector->addProbeListener([&] { ++notified; });
    answers = {};
    storedConfig =
        encodedDocument({groupOutbound("urltest", "auto", {"a"}), nodeOutbound("a", "hk.test")});
    answers["hk.test"] = {reachableIn(40), 1s};
    selector->attach(context());
    drive(500ms);
    // Only the wall clock jumps. The probe took 1 s by the timers but about 13 s by the wall, and
    // this gap marks its result as unusable.
    timers.setWall(timers.wallNow() + 12s); // the machine slept
    drive(600ms);
    EXPECT_TRUE(selector->health().empty());
    // Listeners hear of the finished probe even though nothing was stored, so one that waits for
    // it is not left waiting.
    EXPECT_EQ(notified, 1);
}

TEST_F(Probing, FreshnessEndsAfterExactly900Seconds) {
    attach();
    const auto recorded = selector->health().at("hk.test|443|").time;
    // An entry of exactly 900 s is still fresh; one millisecond more ends it for all three.
    timers.setWall(recorded + 900s);
    EXPECT_EQ(selector->freshReachability().size(), 3u);
    timers.setWall(recorded + 900s + 1ms);
    EXPECT_TRUE(selector->freshReachability().empty());
}

TEST_F(Probing, GoingToTheBackgroundCancelsRunningProbes) {
    answers["hk.test"].delay = 500ms;
    answers["jp.test"].delay = 500ms;
    answers["sg.test"].delay = 500ms;
    selector->attach(context());
    drive(100ms);
    EXPECT_EQ(selector->pendingProbes(), 3);
    selector->reprobeOnResume(AppLifecycleState::hidden);
    settle();
    // The count falls at once, without time moving, although the fake answers sleep on until 500
    // ms. The second driven below lets them return and shows that they store nothing.
    EXPECT_EQ(selector->pendingProbes(), 0);
    drive(1s);
    EXPECT_TRUE(selector->health().empty());
}

} // namespace
} // namespace connection_test
