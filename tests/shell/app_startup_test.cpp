// The entry's start-up order over a scripted host: the four permission outcomes with their
// exact questions, one question at a time, and "storage ready" only after storage is done.
#include "shell/app_startup.h"

#include "platform/developer_log.h"
#include "shell/startup_trace.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <qcorotimer.h>

#include <deque>
#include <string>
#include <vector>

using namespace testing_support;
using corvalin::platform::DeveloperLogRecord;
using corvalin::platform::ScopedDeveloperLogSink;
using corvalin::shell::PermissionHost;
using corvalin::shell::runStartupOrder;
using corvalin::shell::StartupOutcome;
using corvalin::shell::StartupSeams;

namespace {

QCoro::Task<> nextTurnOfTheLoop() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// Answers each question from a script, later on the event loop, and records the questions
// and every step of the start-up in one journal.
class ScriptedHost : public PermissionHost {
public:
    ScriptedHost(std::vector<std::string>& journal, std::deque<bool> checks, bool request, bool uac)
        : journal_(journal), checks_(std::move(checks)), request_(request), uac_(uac) {}

    QCoro::Task<bool> checkKwtPermission() override {
        bool answer = checks_.front();
        checks_.pop_front();
        const bool answered = co_await answerLater("checkKwtPermission", answer);
        co_return answered;
    }
    QCoro::Task<bool> requestKwtPermission() override {
        const bool answered = co_await answerLater("requestKwtPermission", request_);
        co_return answered;
    }
    QCoro::Task<bool> isUACEnabled() override {
        const bool answered = co_await answerLater("isUACEnabled", uac_);
        co_return answered;
    }

    bool overlapped = false;

private:
    QCoro::Task<bool> answerLater(std::string question, bool answer) {
        if (inFlight_)
            overlapped = true;
        inFlight_ = true;
        journal_.push_back(question);
        co_await nextTurnOfTheLoop();
        inFlight_ = false;
        co_return answer;
    }

    std::vector<std::string>& journal_;
    std::deque<bool> checks_;
    bool request_;
    bool uac_;
    bool inFlight_ = false;
};

struct PermissionCase {
    const char* name;
    std::deque<bool> checks;
    bool request;
    bool uac;
    StartupOutcome outcome;
    std::vector<std::string> journal;
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupOrderTable : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(StartupOrderTable, AsksInOrderAndStartsOrEnds) {
    const PermissionCase& c = GetParam();
    std::vector<std::string> journal;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& r) {
        journal.push_back("log " + r.message.substr(r.message.find("  ") + 2));
    });
    corvalin::shell::startStartupTrace(); // "storage ready" is logged once per trace
    journal.clear();
    ScriptedHost host(journal, c.checks, c.request, c.uac);
    StartupSeams seams;
    seams.initStorage = [&]() -> QCoro::Task<> {
        journal.push_back("initStorage begins");
        co_await nextTurnOfTheLoop();
        journal.push_back("initStorage ends");
    };
    seams.refreshSessionIfStale = [&] { journal.push_back("refreshSessionIfStale"); };
    seams.showAppRoot = [&] { journal.push_back("showAppRoot"); };

    EXPECT_EQ(runTask(runStartupOrder(host, seams)), c.outcome);
    EXPECT_EQ(journal, c.journal);
    EXPECT_FALSE(host.overlapped) << "two permission questions were in flight at once";
}

const std::vector<std::string> kAppStarts = {"initStorage begins", "initStorage ends",
                                             "log storage ready", "refreshSessionIfStale",
                                             "showAppRoot"};

std::vector<std::string> questionsThenStart(std::vector<std::string> questions) {
    questions.insert(questions.end(), kAppStarts.begin(), kAppStarts.end());
    return questions;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StartupOrderTable,
    ::testing::Values(
        PermissionCase{"AlreadyElevated",
                       {true},
                       false,
                       true,
                       StartupOutcome::RootShown,
                       questionsThenStart({"checkKwtPermission"})},
        PermissionCase{"PromptDeclined",
                       {false},
                       false,
                       true,
                       StartupOutcome::RootShown,
                       questionsThenStart({"checkKwtPermission", "requestKwtPermission"})},
        PermissionCase{"GrantedAndNowHeld",
                       {false, true},
                       true,
                       true,
                       StartupOutcome::RootShown,
                       questionsThenStart({"checkKwtPermission", "requestKwtPermission",
                                           "checkKwtPermission"})},
        PermissionCase{
            "ElevatedCopyStarted",
            {false, false},
            true,
            true,
            StartupOutcome::EndedForElevatedCopy,
            {"checkKwtPermission", "requestKwtPermission", "checkKwtPermission", "isUACEnabled"}},
        PermissionCase{"NoPromptOnThisSystem",
                       {false, false},
                       true,
                       false,
                       StartupOutcome::RootShown,
                       questionsThenStart({"checkKwtPermission", "requestKwtPermission",
                                           "checkKwtPermission", "isUACEnabled"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupOrder, AStorageFailureThatEscapesStillStartsTheApp) {
    std::vector<std::string> journal;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& r) { journal.push_back(r.message); });
    ScriptedHost host(journal, {true}, false, false);
    StartupSeams seams;
    seams.initStorage = []() -> QCoro::Task<> {
        co_await nextTurnOfTheLoop();
        throw std::runtime_error("preferences unreadable");
    };
    bool shown = false;
    seams.showAppRoot = [&] { shown = true; };
    EXPECT_EQ(runTask(runStartupOrder(host, seams)), StartupOutcome::RootShown);
    EXPECT_TRUE(shown);
}

TEST(StartupOrder, DefaultSeamsRunWithoutLaterLayers) {
    std::vector<std::string> journal;
    ScopedDeveloperLogSink sink([](const DeveloperLogRecord&) {});
    ScriptedHost host(journal, {true}, false, false);
    EXPECT_EQ(runTask(runStartupOrder(host, StartupSeams{})), StartupOutcome::RootShown);
}

} // namespace
