#pragma once

// The tunnel controller over a scripted host on the real messenger, in virtual time: the
// host answers what a test scripts and sends status events; messages of the flows are
// recorded instead of shown.

#include "connection/bridge/kwt_provider.h"
#include "fake_tunnel_host.h"
#include "platform/app_lifecycle.h"
#include "platform/timers.h"
#include "shell/user_messages.h"
#include "test_helpers.h"

#include <engine/messenger.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// `startTask` for a task without a result: the outcome's value is true once it finished.
inline std::shared_ptr<TaskOutcome<bool>> startFlow(QCoro::Task<> task) {
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return startTask(wrap(std::move(task)));
}

class TunnelFixture {
public:
    TunnelFixture() {
        corvalin::shell::setUserMessageSink(
            [this](const corvalin::shell::UserMessage& message) { messages.push_back(message); });
    }
    ~TunnelFixture() {
        provider.reset();
        corvalin::shell::setUserMessageSink({});
    }

    // Makes the controller and lets its first questions (status, log path) settle.
    corvalin::connection::KwtProvider& makeProvider() {
        corvalin::connection::KwtProviderSeams seams;
        seams.timers = &timers;
        seams.lifecycle = &lifecycle;
        seams.refreshRuleSets = [this]() -> QCoro::Task<> {
            ++ruleSetRefreshes;
            co_return;
        };
        provider = std::make_unique<corvalin::connection::KwtProvider>(bridge, seams);
        settle();
        return *provider;
    }

    // Lets the queued messages of both ends of the messenger run.
    static void settle() {
        for (int pass = 0; pass < 30; ++pass)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Virtual time in steps, letting the messenger run between them.
    void advance(std::chrono::milliseconds by,
                 std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
        for (std::chrono::milliseconds done{0}; done < by; done += step) {
            timers.advance(std::min(step, by - done));
            settle();
        }
    }

    // The host grants the permission, accepts the start and goes through "STARTING" to
    // "STARTED"; a stop goes through "STOPPING" to "STOPPED".
    void scriptWorkingHost() {
        host.answer("checkKwtPermission", true);
        host.respond("startKwt", [this](const engine::MethodCall&, engine::MethodReply reply) {
            host.sendStatus("STARTING");
            reply.success(true);
            host.sendStatus("STARTED");
        });
        host.respond("stopKwt", [this](const engine::MethodCall&, engine::MethodReply reply) {
            host.sendStatus("STOPPING");
            reply.success(true);
            host.sendStatus("STOPPED");
        });
    }
    // A start the tunnel library fails: "STARTING", "STOPPED" and the error answer.
    static FakeTunnelHost::Responder failingStart(FakeTunnelHost& host) {
        return [&host](const engine::MethodCall&, engine::MethodReply reply) {
            host.sendStatus("STARTING");
            host.sendStatus("STOPPED");
            reply.error("START_FAILED", "the library refused");
        };
    }
    static FakeTunnelHost::Responder workingStart(FakeTunnelHost& host) {
        return [&host](const engine::MethodCall&, engine::MethodReply reply) {
            host.sendStatus("STARTING");
            reply.success(true);
            host.sendStatus("STARTED");
        };
    }

    int callsOf(const std::string& method) const {
        int count = 0;
        for (const auto& call : host.calls)
            count += call.method == method ? 1 : 0;
        return count;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : messages)
            texts.push_back(message.text);
        return texts;
    }

    engine::MessengerPair pair;
    FakeTunnelHost host{pair.platformEnd()};
    corvalin::connection::KwtBridge bridge{
        pair.appEnd(), corvalin::connection::KwtBridgeTimings{std::chrono::milliseconds(1)}};
    corvalin::platform::ManualTimers timers;
    corvalin::platform::AppLifecycleSource lifecycle;
    std::unique_ptr<corvalin::connection::KwtProvider> provider;
    std::vector<corvalin::shell::UserMessage> messages;
    int ruleSetRefreshes = 0;
};

} // namespace testing_support
