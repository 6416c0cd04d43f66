#include "engine/channels.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {

const char* const kListen = "listen";
const char* const kCancel = "cancel";

// What a sink shares with its channel: the sink stops sending once the stream it belongs
// to was cancelled, replaced by a new listen, or the channel is gone.
struct SinkLink {
    std::mutex mutex;
    bool active = true;
    bool ended = false;
    BinaryMessenger* messenger;
    std::string channel;

    SinkLink(BinaryMessenger& m, std::string name) : messenger(&m), channel(std::move(name)) {}

    void deactivate() {
        std::lock_guard lock(mutex);
        active = false;
    }

    void send(Message message, bool isEnd) {
        std::lock_guard lock(mutex);
        if (!active || ended)
            return;
        ended = isEnd;
        messenger->send(channel, std::move(message), nullptr, {});
    }
};

class ChannelEventSink : public EventSink {
public:
    explicit ChannelEventSink(std::shared_ptr<SinkLink> link) : link_(std::move(link)) {}

    void success(const Value& event) override { link_->send(encodeSuccessEnvelope(event), false); }
    void error(const std::string& code, const std::string& message, const Value& details) override {
        link_->send(encodeErrorEnvelope(MethodError{code, message, details}), false);
    }
    void endOfStream() override { link_->send(Message{}, true); }

private:
    std::shared_ptr<SinkLink> link_;
};

} // namespace

struct EventChannel::Impl {
    BinaryMessenger& messenger;
    std::string name;
    QPointer<QObject> context;

    // Platform side.
    std::optional<StreamHandler> streamHandler;
    std::shared_ptr<SinkLink> activeSink;

    // App side.
    bool listening = false;

    Impl(BinaryMessenger& m, std::string n, QObject* c)
        : messenger(m), name(std::move(n)), context(c) {}

    void endActiveSink() {
        if (activeSink)
            activeSink->deactivate();
        activeSink.reset();
    }

    void handleCall(const MethodCall& call, MethodReply reply) {
        auto refuse = [&](const MethodError& e) { reply.error(e.code, e.message, e.details); };
        if (call.method == kListen) {
            if (activeSink) {
                // A new listener replaces the old one; the old stream is cancelled first.
                endActiveSink();
                if (streamHandler && streamHandler->onCancel)
                    streamHandler->onCancel(Value());
            }
            auto link = std::make_shared<SinkLink>(messenger, name);
            activeSink = link;
            std::optional<MethodError> refused;
            if (streamHandler && streamHandler->onListen) {
                refused = streamHandler->onListen(call.argument,
                                                  std::make_unique<ChannelEventSink>(link));
            }
            if (refused) {
                endActiveSink();
                refuse(*refused);
            } else {
                reply.success();
            }
        } else if (call.method == kCancel) {
            if (!activeSink) {
                reply.error("error", "No active stream to cancel");
                return;
            }
            endActiveSink();
            std::optional<MethodError> refused;
            if (streamHandler && streamHandler->onCancel) {
                refused = streamHandler->onCancel(call.argument);
            }
            if (refused) {
                refuse(*refused);
            } else {
                reply.success();
            }
        } else {
            reply.notImplemented();
        }
    }
};

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name, QObject* context)
    : impl_(std::make_unique<Impl>(messenger, std::move(name), context)) {}

EventChannel::~EventChannel() {
    if (impl_->streamHandler) {
        impl_->messenger.setMessageHandler(impl_->name, nullptr, {});
        impl_->endActiveSink();
    }
    if (impl_->listening)
        cancel();
}

void EventChannel::setStreamHandler(std::optional<StreamHandler> handler) {
    Impl* impl = impl_.get();
    impl->endActiveSink();
    impl->streamHandler = std::move(handler);
    if (!impl->streamHandler) {
        impl->messenger.setMessageHandler(impl->name, nullptr, {});
        return;
    }
    // Calls are decoded here rather than through a MethodChannel so that the channel's
    // lifetime is the only one involved.
    impl->messenger.setMessageHandler(
        impl->name, impl->context.data(), [impl](Message message, ReplyHandle handle) {
            MethodReply reply(std::move(handle));
            MethodCall call;
            try {
                call = decodeMethodCall(message);
            } catch (const DecodeError& e) {
                std::fprintf(stderr, "[engine] call on event channel \"%s\" does not decode: %s\n",
                             impl->name.c_str(), e.what());
                reply.error("decode_error", e.what());
                return;
            }
            impl->handleCall(call, std::move(reply));
        });
}

void EventChannel::listen(const Value& argument, Listener listener) {
    Impl* impl = impl_.get();
    auto shared = std::make_shared<Listener>(std::move(listener));
    impl->listening = true;
    impl->messenger.setMessageHandler(
        impl->name, impl->context.data(),
        [shared, name = impl->name](Message message, ReplyHandle) {
            if (message.empty()) {
                if (shared->onDone)
                    shared->onDone();
                return;
            }
            MethodResult event = MethodResult::notImplemented();
            try {
                event = decodeEnvelope(message);
            } catch (const DecodeError& e) {
                std::fprintf(stderr, "[engine] event on channel \"%s\" does not decode: %s\n",
                             name.c_str(), e.what());
                event = MethodResult::error("decode_error", e.what());
            }
            if (event.isSuccess()) {
                if (shared->onEvent)
                    shared->onEvent(event.value());
            } else if (event.isError()) {
                if (shared->onError)
                    shared->onError(event.errorInfo());
            }
        });
    impl->messenger.send(
        impl->name, encodeMethodCall(MethodCall{kListen, argument}), impl->context.data(),
        [shared, name = impl->name](std::optional<Message> reply) {
            MethodResult result = MethodResult::notImplemented();
            try {
                result = decodeReply(reply);
            } catch (const DecodeError& e) {
                result = MethodResult::error("decode_error", e.what());
            }
            if (result.isError()) {
                if (shared->onError)
                    shared->onError(result.errorInfo());
            } else if (result.isNotImplemented()) {
                if (shared->onError) {
                    shared->onError(MethodError{
                        "no_handler", "No stream handler on channel \"" + name + "\"", Value()});
                }
            }
        });
}

void EventChannel::cancel(const Value& argument) {
    Impl* impl = impl_.get();
    // Events still on their way are not delivered any more.
    impl->messenger.setMessageHandler(impl->name, nullptr, {});
    impl->listening = false;
    impl->messenger.send(impl->name, encodeMethodCall(MethodCall{kCancel, argument}), nullptr, {});
}

} // namespace engine
