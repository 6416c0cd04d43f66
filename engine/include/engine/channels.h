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
// Use a channel on its context's thread; it must not outlive the messenger it was made on.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, MethodReply reply)>;

    // `context` is the thread (and lifetime) on which calls and replies are delivered.
    MethodChannel(BinaryMessenger& messenger, std::string name, QObject* context);
    ~MethodChannel(); // removes its handler

    const std::string& name() const { return name_; }

    void setMethodCallHandler(Handler handler); // empty removes

    // Caller side. A reply that does not decode counts as an error "decode_error".
    // The result arrives on the context's thread; nothing arrives once the context is gone
    // or the messenger was closed. `invoke` answers the error "no_context" at once when the
    // context is already gone; call it on the context's thread.
    void invokeMethod(const std::string& method, const Value& argument,
                      std::function<void(MethodResult)> onResult);
    QCoro::Task<MethodResult> invoke(std::string method, Value argument = {});

private:
    BinaryMessenger& messenger_;
    std::string name_;
    QPointer<QObject> context_;
    bool hasHandler_ = false;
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
    std::function<std::optional<MethodError>(const Value& argument,
                                             std::unique_ptr<EventSink> sink)>
        onListen;
    std::function<std::optional<MethodError>(const Value& argument)> onCancel;
};

// A named event channel: the platform side sets a stream handler, the app side listens.
// A listen while a stream is active cancels that stream first (its sink goes quiet). The
// listener's onError also receives a refused listen and "no_handler" when the other end has
// no stream handler. After cancel() no further event reaches the listener.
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
