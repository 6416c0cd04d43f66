#pragma once

// A scripted stand-in of the host's core and status channels on the platform end of a
// messenger, for tests of the app's side of the tunnel.
#include <engine/channels.h>
#include <engine/codec.h>
#include <engine/messenger.h>

#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeTunnelHost {
    // First, so the channels below get a constructed context.
    QObject context_;

public:
    using Responder = std::function<void(const engine::MethodCall&, engine::MethodReply)>;

    explicit FakeTunnelHost(engine::BinaryMessenger& platformEnd)
        : core_(platformEnd, "com.orvendel.corvalin/core", &context_),
          status_(platformEnd, "com.orvendel.corvalin/status", &context_) {
        core_.setMethodCallHandler(
            [this](const engine::MethodCall& call, engine::MethodReply reply) {
                calls.push_back(call);
                auto it = script_.find(call.method);
                if (it == script_.end() || it->second.empty())
                    return; // dropped: not implemented
                // The last answer of a method repeats.
                Responder responder = it->second.front();
                if (it->second.size() > 1)
                    it->second.pop_front();
                responder(call, std::move(reply));
            });
        engine::StreamHandler handler;
        handler.onListen =
            [this](const engine::Value&,
                   std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
            ++listens;
            sink_ = std::move(sink);
            if (initialStatus)
                sendStatus(*initialStatus);
            return std::nullopt;
        };
        handler.onCancel = [this](const engine::Value&) -> std::optional<engine::MethodError> {
            ++cancels;
            sink_.reset();
            return std::nullopt;
        };
        status_.setStreamHandler(std::move(handler));
    }

    // Queues answers for a method; the last one keeps answering.
    void answer(const std::string& method, engine::Value value) {
        respond(method, [value](const engine::MethodCall&, engine::MethodReply reply) {
            reply.success(value);
        });
    }
    void answerError(const std::string& method, std::string code, std::string message) {
        respond(method, [code, message](const engine::MethodCall&, engine::MethodReply reply) {
            reply.error(code, message);
        });
    }
    void respond(const std::string& method, Responder responder) {
        script_[method].push_back(std::move(responder));
    }

    std::vector<std::string> methodNames() const {
        std::vector<std::string> names;
        for (const auto& call : calls)
            names.push_back(call.method);
        return names;
    }

    // Status channel: false when nobody listens.
    bool sendEvent(const engine::Value& event) {
        if (!sink_)
            return false;
        sink_->success(event);
        return true;
    }
    bool sendStatus(const std::string& status) {
        return sendEvent(engine::Value(engine::Map{{"type", "status"}, {"data", status}}));
    }
    bool sendError(const std::string& code, const std::string& message) {
        if (!sink_)
            return false;
        sink_->error(code, message);
        return true;
    }
    bool listening() const { return sink_ != nullptr; }

    std::vector<engine::MethodCall> calls;
    int listens = 0;
    int cancels = 0;
    // Sent to each new listener at once, as the real host does.
    std::optional<std::string> initialStatus = std::string("STOPPED");

private:
    engine::MethodChannel core_;
    engine::EventChannel status_;
    std::unique_ptr<engine::EventSink> sink_;
    std::map<std::string, std::deque<Responder>> script_;
};

} // namespace testing_support
