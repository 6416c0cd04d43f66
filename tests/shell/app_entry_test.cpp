// The app's entry against a scripted host on the real messenger: the exact core-channel
// questions of each permission outcome, the root shown in every case, and the trace lines.
#include "shell/ui/app_entry.h"

#include "connection/kwt_bridge.h"
#include "fake_tunnel_host.h"
#include "platform/developer_log.h"
#include "shell/process_objects.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <engine/app_context.h>
#include <engine/messenger.h>

#include <QLabel>
#include <QPixmapCache>

#include <string>
#include <vector>

using namespace testing_support;
using corvalin::connection::KwtBridge;
using corvalin::platform::DeveloperLogRecord;
using corvalin::platform::ScopedDeveloperLogSink;
using corvalin::shell::ProcessObjectMakers;
using corvalin::shell::ProcessObjects;
using engine::Value;

namespace {

class FakeAppContext : public engine::AppContext {
public:
    explicit FakeAppContext(engine::BinaryMessenger& messenger) : messenger_(messenger) {}
    engine::BinaryMessenger& messenger() override { return messenger_; }
    const std::vector<std::string>& entryArguments() const override { return arguments_; }
    void setRootWidget(std::unique_ptr<QWidget> root) override { root_ = std::move(root); }
    QWidget* rootWidget() const override { return root_.get(); }
    void addPostFrameCallback(std::function<void()> callback) override {
        postFrameCallbacks.push_back(std::move(callback));
    }
    engine::AppLifecycle& lifecycle() override { return lifecycle_; }
    std::filesystem::path assetsPath() const override { return {}; }

    std::vector<std::function<void()>> postFrameCallbacks;

private:
    engine::BinaryMessenger& messenger_;
    std::vector<std::string> arguments_;
    std::unique_ptr<QWidget> root_;
    engine::AppLifecycle lifecycle_;
};

// How the host answers one question: a value, or nothing (no handler: not implemented).
using Answer = std::optional<Value>;

struct EntryCase {
    const char* name;
    std::vector<Answer> checks; // answers to the first and second "checkKwtPermission"
    Answer request;
    Answer uac;
    std::vector<std::string> questions;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

void script(FakeTunnelHost& host, const std::string& method, const Answer& answer) {
    if (answer) {
        host.answer(method, *answer);
    } else {
        host.respond(method, [](const engine::MethodCall&, engine::MethodReply reply) {
            reply.notImplemented();
        });
    }
}

// The app's own objects, but with the bridge over the test's messenger.
ProcessObjectMakers makersOver(engine::BinaryMessenger& messenger) {
    ProcessObjectMakers makers = ProcessObjectMakers::forProcess();
    makers.kwtBridge = [&messenger] { return std::make_unique<KwtBridge>(messenger); };
    return makers;
}

class EntryTable : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTable, AsksTheHostInOrderAndStarts) {
    const EntryCase& c = GetParam();
    engine::MessengerPair pair;
    FakeTunnelHost host(pair.platformEnd());
    for (const Answer& check : c.checks)
        script(host, "checkKwtPermission", check);
    script(host, "requestKwtPermission", c.request);
    script(host, "isUACEnabled", c.uac);

    std::vector<std::string> trace;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& record) {
        if (record.logger == "StartupTrace")
            trace.push_back(record.message);
    });
    // The objects outlive the root made over them.
    ProcessObjects objects(makersOver(pair.appEnd()));
    FakeAppContext context(pair.appEnd());
    corvalin::shell::AppEntrySeams seams = corvalin::shell::defaultAppEntrySeams(objects);
    bool storageDone = false;
    seams.initStorage = [&]() -> QCoro::Task<> {
        storageDone = true;
        co_return;
    };
    seams.refreshSessionIfStale = [] {};

    EXPECT_TRUE(runVoidTask(corvalin::shell::runAppEntry(context, seams)));
    // The permission's questions settle in the background, one after the other.
    EXPECT_TRUE(waitFor([&] { return host.methodNames().size() >= c.questions.size(); }));
    drainEvents(std::chrono::milliseconds(20));
    EXPECT_EQ(host.methodNames(), c.questions);
    EXPECT_EQ(QPixmapCache::cacheLimit(), 40960); // KiB: 41,943,040 bytes

    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace[0].starts_with("+") && trace[0].ends_with(" ms  main()")) << trace[0];
    ASSERT_NE(context.rootWidget(), nullptr);
    // The app root with the landing page of the first location.
    EXPECT_EQ(context.rootWidget()->objectName(), "app-root");
    EXPECT_NE(findByName(context.rootWidget(), "landing-screen"), nullptr);
    EXPECT_TRUE(storageDone);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_TRUE(trace[1].ends_with(" ms  storage ready")) << trace[1];
}

const std::vector<std::string> kCheck{"checkKwtPermission"};
const std::vector<std::string> kCheckRequest{"checkKwtPermission", "requestKwtPermission"};
const std::vector<std::string> kCheckRequestCheck{"checkKwtPermission", "requestKwtPermission",
                                                  "checkKwtPermission"};
const std::vector<std::string> kAllFour{"checkKwtPermission", "requestKwtPermission",
                                        "checkKwtPermission", "isUACEnabled"};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, EntryTable,
    ::testing::Values(
        EntryCase{"HostAlreadyElevated", {Value(true)}, Value(false), Value(true), kCheck},
        EntryCase{"PromptDeclined", {Value(false)}, Value(false), Value(true), kCheckRequest},
        // The service the prompt started is gone again:
        // the app still starts (nothing takes over).
        EntryCase{"PromptAcceptedServiceGoneAgain",
                  {Value(false), Value(false)},
                  Value(true),
                  Value(true),
                  kAllFour},
        EntryCase{"NoPromptOnThisSystem",
                  {Value(false), Value(false)},
                  Value(true),
                  Value(false),
                  kAllFour},
        EntryCase{"GrantedAndHeldOnSecondCheck",
                  {Value(false), Value(true)},
                  Value(true),
                  Value(true),
                  kCheckRequestCheck},
        // Null answers and missing handlers take the defaults: the permission queries false,
        // the UAC query true; the app always shows.
        EntryCase{"NullCheckAndNullRequest", {Value()}, Value(), Value(false), kCheckRequest},
        EntryCase{
            "HostWithoutCoreChannel", {std::nullopt}, std::nullopt, std::nullopt, kCheckRequest},
        EntryCase{"UacQueryUnanswered",
                  {Value(false), Value(false)},
                  Value(true),
                  std::nullopt,
                  kAllFour},
        EntryCase{"UacQueryNull", {Value(false), Value(false)}, Value(true), Value(), kAllFour}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Entry, StorageReadyIsMarkedOnlyAfterTheStorageStepCompleted) {
    engine::MessengerPair pair;
    FakeTunnelHost host(pair.platformEnd());
    host.answer("checkKwtPermission", true);
    std::vector<std::string> journal;
    ScopedDeveloperLogSink sink([&](const DeveloperLogRecord& record) {
        journal.push_back(record.message.substr(record.message.find("  ") + 2));
    });
    FakeAppContext context(pair.appEnd());
    ProcessObjects objects(makersOver(pair.appEnd()));
    KwtBridge& bridge = objects.kwtBridge();
    corvalin::shell::AppEntrySeams seams = corvalin::shell::defaultAppEntrySeams(objects);
    seams.initStorage = [&]() -> QCoro::Task<> {
        journal.push_back("storage begins");
        // The storage step waits on the host like real storage waits on files.
        const std::string status = co_await bridge.getKwtStatus();
        journal.push_back("storage ends " + status);
    };
    seams.refreshSessionIfStale = [&] { journal.push_back("session refresh started"); };
    seams.buildAppRoot = [&](KwtBridge& given) {
        journal.push_back(&given == &bridge ? "root with the bridge" : "root with another bridge");
        return std::make_unique<QWidget>();
    };
    runVoidTask(corvalin::shell::runAppEntry(context, seams));
    EXPECT_EQ(journal, (std::vector<std::string>{"main()", "storage begins", "storage ends STOPPED",
                                                 "storage ready", "session refresh started",
                                                 "root with the bridge"}));
}

} // namespace
