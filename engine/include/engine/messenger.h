#pragma once

#include "engine/codec.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// One reply owed to a caller. Move-only; sends exactly once. Dropping it unsent sends the
// empty reply (not implemented). May be moved to any thread; the reply is delivered queued
// to the caller's context thread.
class ReplyHandle {
public:
    ReplyHandle() = default;
    explicit ReplyHandle(std::function<void(std::optional<Message>)> deliver);
    ReplyHandle(ReplyHandle&&) noexcept;
    ReplyHandle& operator=(ReplyHandle&&) noexcept;
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    ~ReplyHandle();

    void send(std::optional<Message> reply); // a second send is ignored
    bool pending() const { return static_cast<bool>(deliver_); }

private:
    std::function<void(std::optional<Message>)> deliver_;
};

using MessageHandler = std::function<void(Message message, ReplyHandle reply)>;
using ReplyCallback = std::function<void(std::optional<Message> reply)>;

// One end of a binary messenger. Messages sent on one end reach the handler registered
// under the same channel name on the other end. Every message and reply is delivered
// queued on the thread of the receiver's context object, in the order sent.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Installs (or with an empty handler removes) the handler of a channel. `context`
    // decides the delivery thread; when it is destroyed the handler is dropped.
    virtual void setMessageHandler(const std::string& channel, QObject* context,
                                   MessageHandler handler) = 0;

    // Sends a message. The reply (nullopt for the empty reply, e.g. no handler) reaches
    // `onReply` on the thread of `replyContext`; nothing is delivered once it is destroyed.
    // A null `replyContext` means no reply is wanted. The handler is the one installed when
    // the message is sent; when it is removed or replaced before the message arrives, the
    // message answers with the empty reply.
    virtual void send(const std::string& channel, Message message, QObject* replyContext,
                      ReplyCallback onReply = {}) = 0;
};

// Two connected ends: the platform (host) end and the app end.
class MessengerPair {
public:
    MessengerPair();
    ~MessengerPair();
    BinaryMessenger& platformEnd();
    BinaryMessenger& appEnd();

    // After close(), nothing more is delivered on either end (used at shutdown).
    void close();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace engine
