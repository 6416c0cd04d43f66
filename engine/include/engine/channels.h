#pragma once

#include "engine/codec.h"
#include "engine/messenger.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// A reply owed to a method call; move-only, exactly once, dropping it answers not implemented.
class MethodReply {
public:
    MethodReply() = default;
    explicit MethodReply(ReplyHandle handle) : handle_(std::move(handle)) {}
    MethodReply(MethodReply&&) noexcept = default;
    MethodReply& operator=(MethodReply&&) noexcept = default;

    void success(const Value& value = {});
    void error(const std::string& code, const std::string& message, const Value& details = {});
    void notImplemented();
    bool pending() const { return handle_.pending(); }

private:
    ReplyHandle handle_;
};

// A named method channel with the standard method codec, usable from either end.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, MethodReply reply)>;

    // `context` is the thread (and lifetime) on which calls and replies are delivered.
    MethodChannel(BinaryMessenger& messenger, std::string name, QObject* context);
    ~MethodChannel();  // removes its handler

    const std::string& name() const { return name_; }

    void setMethodCallHandler(Handler handler);  // empty removes

    // Caller side. A reply that does not decode counts as an error "decode_error".
    void invokeMethod(const std::string& method, const Value& argument,
                      std::function<void(MethodResult)> onResult);
    QCoro::Task<MethodResult> invoke(std::string method, Value argument = {});

private:
    BinaryMessenger& messenger_;
    std::string name_;
    QPointer<QObject> context_;
};

// The sink of one listener of an event channel (platform side). Move-only.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const Value& event) = 0;
    virtual void error(const std::string& code, const std::string& message,
                       const Value& details = {}) = 0;
    virtual void endOfStream() = 0;
};

struct StreamHandler {
    // Returns an error to refuse the listen; the sink stays valid until cancel or a new listen.
    std::function<std::optional<MethodError>(const Value& argument, std::unique_ptr<EventSink> sink)>
        onListen;
    std::function<std::optional<MethodError>(const Value& argument)> onCancel;
};

// A named event channel: the platform side sets a stream handler, the app side listens.
// Protocol: the listener sends method calls "listen" and "cancel"; events come back as
// messages on the same channel name: success envelope = event, error envelope = error
// event, empty message = end of stream.
class EventChannel {
public:
    EventChannel(BinaryMessenger& messenger, std::string name, QObject* context);
    ~EventChannel();

    // Platform side.
    void setStreamHandler(std::optional<StreamHandler> handler);

    // App side. Events reach the callbacks on the context thread in the order sent.
    struct Listener {
        std::function<void(const Value&)> onEvent;
        std::function<void(const MethodError&)> onError;
        std::function<void()> onDone;
    };
    void listen(const Value& argument, Listener listener);
    void cancel(const Value& argument = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
