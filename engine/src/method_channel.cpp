/*
 * Puts method calls and their results on top of the raw messenger. An outgoing call is encoded,
 * sent under the channel's name, and its reply decoded into a MethodResult, handed to a callback
 * or to an awaiting coroutine. An incoming call is decoded and given to the handler along with a
 * reply object that encodes the answer. Bytes that do not decode become a "decode_error" result or
 * reply, and do not throw into the caller.
 */
#include "engine/channels.h"

#include <coroutine>
#include <cstdio>

namespace engine {

// ---- MethodReply -------------------------------------------------------------------------

void MethodReply::success(const Value& value) {
    handle_.send(encodeSuccessEnvelope(value));
}

void MethodReply::error(const std::string& code, const std::string& message, const Value& details) {
    handle_.send(encodeErrorEnvelope(MethodError{code, message, details}));
}

void MethodReply::notImplemented() {
    // This is the same empty reply the messenger sends when a channel has no handler, so the
    // caller cannot tell the two cases apart.
    handle_.send(std::nullopt);
}

// ---- MethodChannel -----------------------------------------------------------------------

namespace {

MethodResult decodeReplyOrError(const std::optional<Message>& reply, const std::string& channel) {
    try {
        return decodeReply(reply);
    } catch (const DecodeError& e) {
        std::fprintf(stderr, "[engine] reply on channel \"%s\" does not decode: %s\n",
                     channel.c_str(), e.what());
        return MethodResult::error("decode_error", e.what());
    }
}

} // namespace

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name, QObject* context)
    : messenger_(messenger), name_(std::move(name)), context_(context) {}

MethodChannel::~MethodChannel() {
    // A channel object that only sends must not unregister a handler that another object set under
    // the same name on this messenger.
    if (hasHandler_)
        messenger_.setMessageHandler(name_, nullptr, {});
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    hasHandler_ = static_cast<bool>(handler);
    if (!handler) {
        messenger_.setMessageHandler(name_, nullptr, {});
        return;
    }
    messenger_.setMessageHandler(
        name_, context_.data(),
        [handler = std::move(handler), name = name_](Message message, ReplyHandle reply) {
            MethodCall call;
            try {
                call = decodeMethodCall(message);
            } catch (const DecodeError& e) {
                std::fprintf(stderr, "[engine] call on channel \"%s\" does not decode: %s\n",
                             name.c_str(), e.what());
                // The caller still gets an answer, and the handler does not see the malformed
                // call.
                MethodReply(std::move(reply)).error("decode_error", e.what());
                return;
            }
            handler(call, MethodReply(std::move(reply)));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const Value& argument,
                                 std::function<void(MethodResult)> onResult) {
    ReplyCallback onReply;
    if (onResult) {
        onReply = [onResult = std::move(onResult), name = name_](std::optional<Message> reply) {
            onResult(decodeReplyOrError(reply, name));
        };
    }
    messenger_.send(name_, encodeMethodCall(MethodCall{method, argument}), context_.data(),
                    std::move(onReply));
}

namespace {

// Suspends the calling coroutine until the reply arrives on the channel's context thread.
class ReplyAwaiter {
public:
    ReplyAwaiter(MethodChannel& channel, std::string method, Value argument)
        : channel_(channel), method_(std::move(method)), argument_(std::move(argument)) {}

    // The call has not been sent yet at this point, so there is never a result to take without
    // suspending.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        channel_.invokeMethod(method_, argument_, [this, waiting](MethodResult result) {
            // The result has to be stored before resuming: resume runs await_resume, which moves
            // it out, and the coroutine may go on to destroy this awaiter before resume returns.
            result_.emplace(std::move(result));
            waiting.resume();
        });
    }

    MethodResult await_resume() { return std::move(*result_); }

private:
    MethodChannel& channel_;
    std::string method_;
    Value argument_;
    std::optional<MethodResult> result_;
};

} // namespace

QCoro::Task<MethodResult> MethodChannel::invoke(std::string method, Value argument) {
    // The reply is delivered through the context, so without one the call returns an error at once
    // instead of suspending.
    if (!context_) {
        co_return MethodResult::error("no_context", "the channel's context object is gone");
    }
    co_return co_await ReplyAwaiter(*this, std::move(method), std::move(argument));
}

} // namespace engine
