/*
 * Carries messages between two ends, platform (side 0) and app (side 1), that share one State. A
 * send looks up the receiving side's handler under the mutex, then posts the call to the target
 * made from that handler's context; the reply is posted to the context the sender gave. A reply
 * handle answers at most once, and one destroyed while still pending sends the empty reply.
 * Closing turns away later sends and drops deliveries that are posted but have not yet run.
 */
#include "engine/messenger.h"

#include "delivery_target.h"

#include <array>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

namespace engine {

// ---- ReplyHandle -------------------------------------------------------------------------

ReplyHandle::ReplyHandle(std::function<void(std::optional<Message>)> deliver)
    : deliver_(std::move(deliver)) {}

ReplyHandle::ReplyHandle(ReplyHandle&& other) noexcept : deliver_(std::move(other.deliver_)) {
    // A moved-from std::function is left in an unspecified state, so it is cleared by hand;
    // otherwise the old handle could answer as well.
    other.deliver_ = nullptr;
}

ReplyHandle& ReplyHandle::operator=(ReplyHandle&& other) noexcept {
    if (this != &other) {
        // The reply this handle still owed is answered before it takes the other one over.
        if (pending())
            send(std::nullopt);
        deliver_ = std::move(other.deliver_);
        other.deliver_ = nullptr;
    }
    return *this;
}

ReplyHandle::~ReplyHandle() {
    if (pending())
        send(std::nullopt);
}

void ReplyHandle::send(std::optional<Message> reply) {
    if (!deliver_)
        return;
    // The callback is taken out before it runs, so a second send, even one made from inside the
    // callback, finds nothing left and returns.
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(reply));
}

// ---- MessengerPair -----------------------------------------------------------------------

namespace {

void logHandlerFailure(const char* what, const std::string& channel, const char* reason) {
    std::fprintf(stderr, "[engine] %s on channel \"%s\" failed: %s\n", what, channel.c_str(),
                 reason);
}

// Stops exceptions here and logs them with their channel, so a throwing handler does not unwind
// into the code that runs the posted delivery.
template <typename Work>
void runGuarded(const char* what, const std::string& channel, Work&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        logHandlerFailure(what, channel, e.what());
    } catch (...) {
        logHandlerFailure(what, channel, "unknown exception");
    }
}

} // namespace

struct MessengerPair::State : std::enable_shared_from_this<MessengerPair::State> {
    struct Registration {
        std::uint64_t id = 0;
        std::shared_ptr<detail::DeliveryTarget> target;
        // Shared with the deliveries already posted, so a handler that is removed or replaced
        // while it runs is not destroyed under itself.
        std::shared_ptr<const MessageHandler> handler;
    };

    class End : public BinaryMessenger {
    public:
        End(State& state, int side) : state_(state), side_(side) {}

        void setMessageHandler(const std::string& channel, QObject* context,
                               MessageHandler handler) override {
            state_.setHandler(side_, channel, context, std::move(handler));
        }

        void send(const std::string& channel, Message message, QObject* replyContext,
                  ReplyCallback onReply) override {
            // A message from the platform end (0) goes to 1 - 0 = 1 and is looked up in
            // handlers[1], which the app end fills.
            state_.send(1 - side_, channel, std::move(message), replyContext, std::move(onReply));
        }

    private:
        State& state_;
        int side_;
    };

    // Guards closed, nextId and handlers. It is not recursive: code that holds it must not call
    // isClosed or isCurrent.
    std::mutex mutex;
    bool closed = false;
    std::uint64_t nextId = 1;
    std::array<std::map<std::string, Registration>, 2> handlers; // by receiving side
    End platform{*this, 0};
    End app{*this, 1};

    bool isClosed() {
        std::lock_guard lock(mutex);
        return closed;
    }

    // Compares ids, not just presence. If a message is posted for the handler with id 1 and the
    // channel then gets a new handler with id 2, the message no longer matches and the new handler
    // does not see it.
    bool isCurrent(int side, const std::string& channel, std::uint64_t id) {
        std::lock_guard lock(mutex);
        if (closed)
            return false;
        auto it = handlers[side].find(channel);
        return it != handlers[side].end() && it->second.id == id;
    }

    void setHandler(int side, const std::string& channel, QObject* context,
                    MessageHandler handler) {
        std::lock_guard lock(mutex);
        if (!handler) {
            handlers[side].erase(channel);
            return;
        }
        if (!context) {
            std::fprintf(stderr, "[engine] handler of channel \"%s\" ignored: it has no context\n",
                         channel.c_str());
            return;
        }
        handlers[side][channel] =
            Registration{nextId++, detail::DeliveryTarget::of(context),
                         std::make_shared<const MessageHandler>(std::move(handler))};
    }

    ReplyHandle makeReplyHandle(const std::string& channel, QObject* replyContext,
                                ReplyCallback onReply) {
        auto target = onReply ? detail::DeliveryTarget::of(replyContext) : nullptr;
        // Weak, so a reply handle kept for a long time does not keep the state alive.
        std::weak_ptr<State> weak = weak_from_this();
        return ReplyHandle(
            [weak, target, channel, onReply = std::move(onReply)](std::optional<Message> reply) {
                auto self = weak.lock();
                if (!target || !self || self->isClosed())
                    return;
                target->post([self, channel, onReply, reply = std::move(reply)]() mutable {
                    // Checked a second time because the pair may be closed between the posting and
                    // this call.
                    if (self->isClosed())
                        return;
                    runGuarded("reply handler", channel, [&] { onReply(std::move(reply)); });
                });
            });
    }

    void send(int toSide, const std::string& channel, Message message, QObject* replyContext,
              ReplyCallback onReply) {
        // Made before the lock is taken, and so destroyed after it is released. On the closed path
        // the handle's destructor can call isClosed, which takes the same mutex and would deadlock
        // if it were still held.
        ReplyHandle reply = makeReplyHandle(channel, replyContext, std::move(onReply));
        Registration registration;
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            auto& receivers = handlers[toSide];
            auto it = receivers.find(channel);
            if (it != receivers.end() && !it->second.target->alive()) {
                receivers.erase(it); // its context is gone, and the handler with it
                it = receivers.end();
            }
            if (it != receivers.end())
                registration = it->second;
        }
        if (!registration.handler) {
            reply.send(std::nullopt); // no handler: the empty reply
            return;
        }
        // No lock is held while posting: a delivery that cannot be posted is destroyed
        // here, and its reply handle then answers with the empty reply.
        registration.target->post([self = shared_from_this(), toSide, channel, id = registration.id,
                                   handler = registration.handler, message = std::move(message),
                                   reply = std::move(reply)]() mutable {
            // A handler removed or replaced meanwhile answers nothing; the dropped reply
            // handle then sends the empty reply.
            if (!self->isCurrent(toSide, channel, id))
                return;
            // If the handler throws while the reply is still owed, the handle is destroyed on the
            // way out and the empty reply is sent.
            runGuarded("message handler", channel,
                       [&] { (*handler)(std::move(message), std::move(reply)); });
        });
    }

    void close() {
        std::lock_guard lock(mutex);
        closed = true;
        for (auto& side : handlers)
            side.clear();
    }
};

MessengerPair::MessengerPair() : state_(std::make_shared<State>()) {}

MessengerPair::~MessengerPair() {
    // Queued deliveries share ownership of the state and can outlive this object, so the state has
    // to be marked closed, not merely let go.
    close();
}

BinaryMessenger& MessengerPair::platformEnd() {
    return state_->platform;
}
BinaryMessenger& MessengerPair::appEnd() {
    return state_->app;
}

void MessengerPair::close() {
    state_->close();
}

} // namespace engine
