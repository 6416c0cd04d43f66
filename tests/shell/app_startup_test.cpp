// The entry's start-up order over a scripted host: the permission outcomes with their exact
// questions, one question at a time and settling in the background, the app started in every
// case (also while the request still waits at a prompt), and "storage ready" only after
// storage is done.
#include "shell/app_startup.h"

#include "platform/developer_log.h"
#include "shell/startup_trace.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <qcorotimer.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace testing_support;
using corvalin::platform::DeveloperLogRecord;
using corvalin::platform::ScopedDeveloperLogSink;
using corvalin::shell::PermissionHost;
using corvalin::shell::runStartupOrder;
using corvalin::shell::StartupSeams;
using corvalin::shell::TunnelPermission;

namespace {

QCoro::Task<> nextTurnOfTheLoop() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// Answers each question from a script, later on the event loop; the request waits while it
// is held (a prompt on screen). Records the questions in order.
class ScriptedHost : public PermissionHost {
public:
    ScriptedHost(std::deque<bool> checks, bool request, bool uac)
        : checks_(std::move(checks)), request_(request), uac_(uac) {}

    QCoro::Task<bool> checkKwtPermission() override {
        bool answer = checks_.front();
        checks_.pop_front();
        const bool answered = co_await answerLater("checkKwtPermission", answer);
        co_return answered;
    }
    QCoro::Task<bool> requestKwtPermission() override {
        const bool answered = co_await answerLater("requestKwtPermission", request_, &holdRequest);
        co_return answered;
    }
    QCoro::Task<bool> isUACEnabled() override {
        const bool answered = co_await answerLater("isUACEnabled", uac_);
        co_return answered;
    }

    std::vector<std::string> questions;
    int answered = 0;
    bool overlapped = false;
    bool holdRequest = false;

private:
    QCoro::Task<bool> answerLater(std::string question, bool answer, const bool* hold = nullptr) {
        if (inFlight_)
            overlapped = true;
        inFlight_ = true;
        questions.push_back(question);
        do {
            co_await nextTurnOfTheLoop();
        } while (hold && *hold);
        inFlight_ = false;
        ++answered;
        co_return answer;
    }

    std::deque<bool> checks_;
    bool request_;
    bool uac_;
    bool inFlight_ = false;
};

// The steps of the app's start and the permission's outcome, as they happen.
struct StartJournal {
    std::vector<std::string> steps;
    std::optional<TunnelPermission> settled;

    StartupSeams seams() {
        StartupSeams seams;
        seams.initStorage = [this]() -> QCoro::Task<> {
            steps.push_back("initStorage begins");
            co_await nextTurnOfTheLoop();
            steps.push_back("initStorage ends");
        };
        seams.refreshSessionIfStale = [this] { steps.push_back("refreshSessionIfStale"); };
        seams.showAppRoot = [this] { steps.push_back("showAppRoot"); };
        seams.permissionSettled = [this](TunnelPermission permission) { settled = permission; };
        return seams;
    }
};

const std::vector<std::string> kAppStarts = {"initStorage begins", "initStorage ends",
                                             "log storage ready", "refreshSessionIfStale",
                                             "showAppRoot"};

struct PermissionCase {
    const char* name;
    std::deque<bool> checks;
    bool request;
    bool uac;
    TunnelPermission outcome;
    std::vector<std::string> questions;
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupOrderTable : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(StartupOrderTable, AsksInOrderAndAlwaysStartsTheApp) {
    const PermissionCase& c = GetParam();
    StartJournal journal;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& r) {
        journal.steps.push_back("log " + r.message.substr(r.message.find("  ") + 2));
    });
    corvalin::shell::startStartupTrace(); // "storage ready" is logged once per trace
    journal.steps.clear();
    auto host = std::make_shared<ScriptedHost>(c.checks, c.request, c.uac);

    runVoidTask(runStartupOrder(host, journal.seams()));
    ASSERT_TRUE(waitFor([&] { return journal.settled.has_value(); }));

    EXPECT_EQ(journal.steps, kAppStarts);
    EXPECT_EQ(journal.settled, c.outcome);
    EXPECT_EQ(host->questions, c.questions);
    EXPECT_FALSE(host->overlapped) << "two permission questions were in flight at once";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StartupOrderTable,
    ::testing::Values(
        PermissionCase{
            "AlreadyHeld", {true}, false, true, TunnelPermission::Held, {"checkKwtPermission"}},
        PermissionCase{"PromptDeclined",
                       {false},
                       false,
                       true,
                       TunnelPermission::MissingAppRuns,
                       {"checkKwtPermission", "requestKwtPermission"}},
        PermissionCase{"GrantedAndNowHeld",
                       {false, true},
                       true,
                       true,
                       TunnelPermission::Held,
                       {"checkKwtPermission", "requestKwtPermission", "checkKwtPermission"}},
        // Granted through the prompt, yet the rights are gone again: the app runs on (no
        // other copy of the program takes over any more).
        PermissionCase{
            "GrantedButGoneAgain",
            {false, false},
            true,
            true,
            TunnelPermission::GrantedNotHeld,
            {"checkKwtPermission", "requestKwtPermission", "checkKwtPermission", "isUACEnabled"}},
        PermissionCase{
            "NoPromptOnThisSystem",
            {false, false},
            true,
            false,
            TunnelPermission::MissingAppRuns,
            {"checkKwtPermission", "requestKwtPermission", "checkKwtPermission", "isUACEnabled"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A prompt that waits for the user holds back nothing of the start: the root shows, and the
// questions go on in their order once the user has answered.
TEST(StartupOrder, TheRootShowsWhileTheRequestWaitsAtThePrompt) {
    StartJournal journal;
    ScopedDeveloperLogSink sink([](const DeveloperLogRecord&) {});
    auto host = std::make_shared<ScriptedHost>(std::deque<bool>{false, true}, true, true);
    host->holdRequest = true;

    runVoidTask(runStartupOrder(host, journal.seams()));

    ASSERT_FALSE(journal.steps.empty());
    EXPECT_EQ(journal.steps.back(), "showAppRoot");
    EXPECT_EQ(host->questions,
              (std::vector<std::string>{"checkKwtPermission", "requestKwtPermission"}));
    EXPECT_FALSE(journal.settled);

    host->holdRequest = false;
    ASSERT_TRUE(waitFor([&] { return journal.settled.has_value(); }));
    EXPECT_EQ(journal.settled, TunnelPermission::Held);
    EXPECT_EQ(host->questions,
              (std::vector<std::string>{"checkKwtPermission", "requestKwtPermission",
                                        "checkKwtPermission"}));
}

TEST(StartupOrder, AStorageFailureThatEscapesStillStartsTheApp) {
    ScopedDeveloperLogSink sink([](const DeveloperLogRecord&) {});
    auto host = std::make_shared<ScriptedHost>(std::deque<bool>{true}, false, false);
    StartupSeams seams;
    seams.initStorage = []() -> QCoro::Task<> {
        co_await nextTurnOfTheLoop();
        throw std::runtime_error("preferences unreadable");
    };
    bool shown = false;
    seams.showAppRoot = [&] { shown = true; };
    runVoidTask(runStartupOrder(host, seams));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(waitFor([&] { return host->answered == 1; }));
}

TEST(StartupOrder, DefaultSeamsRunWithoutLaterLayers) {
    ScopedDeveloperLogSink sink([](const DeveloperLogRecord&) {});
    auto host = std::make_shared<ScriptedHost>(std::deque<bool>{true}, false, false);
    EXPECT_TRUE(runVoidTask(runStartupOrder(host, StartupSeams{})));
    EXPECT_TRUE(waitFor([&] { return host->answered == 1; }));
}

} // namespace
