#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvalin::platform {

// A multi-listener stream of values. Values reach each listener later on the event loop of
// its context object, never inside the call that added them, and in the order added. A
// listener sees only values added after it subscribed; nothing is replayed. Closing delivers
// the end to every listener; a listener that arrives after the close gets the end only.
template <typename T> class AsyncBroadcast {
public:
    struct Listener {
        std::function<void(const T&)> onValue;
        std::function<void()> onDone;
    };

private:
    struct Entry {
        QPointer<QObject> context;
        Listener listener;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        bool closed = false;
    };

    static void post(const std::shared_ptr<Entry>& entry, std::function<void(Entry&)> deliver) {
        if (!entry->context)
            return;
        QMetaObject::invokeMethod(
            entry->context.data(),
            [entry, deliver = std::move(deliver)] {
                if (entry->active)
                    deliver(*entry);
            },
            Qt::QueuedConnection);
    }

    static void postDone(const std::shared_ptr<Entry>& entry) {
        post(entry, [](Entry& e) {
            e.active = false;
            if (e.listener.onDone)
                e.listener.onDone();
        });
    }

public:
    // Cancels its listener when cancelled or destroyed. Move-only.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, std::shared_ptr<Entry> entry)
            : state_(std::move(state)), entry_(std::move(entry)) {}
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                state_ = std::move(other.state_);
                entry_ = std::move(other.entry_);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }

        // Nothing more reaches the listener, not even values already on their way.
        void cancel() {
            if (!entry_)
                return;
            entry_->active = false;
            if (auto state = state_.lock())
                std::erase(state->entries, entry_);
            entry_.reset();
        }
        bool active() const { return entry_ && entry_->active; }

    private:
        std::weak_ptr<State> state_;
        std::shared_ptr<Entry> entry_;
    };

    // What listeners get: a way to listen, nothing to add or close with.
    class View {
    public:
        explicit View(std::weak_ptr<State> state) : state_(std::move(state)) {}
        Subscription listen(QObject* context, Listener listener) const {
            auto entry = std::make_shared<Entry>(Entry{context, std::move(listener)});
            auto state = state_.lock();
            if (!state || state->closed) {
                postDone(entry);
                return Subscription(state_, entry);
            }
            state->entries.push_back(entry);
            return Subscription(state_, entry);
        }

    private:
        std::weak_ptr<State> state_;
    };

    AsyncBroadcast() = default;
    AsyncBroadcast(const AsyncBroadcast&) = delete;
    AsyncBroadcast& operator=(const AsyncBroadcast&) = delete;

    View view() const { return View(state_); }

    // Ignored once closed.
    void add(const T& value) {
        if (state_->closed)
            return;
        for (const auto& entry : state_->entries) {
            post(entry, [value](Entry& e) {
                if (e.listener.onValue)
                    e.listener.onValue(value);
            });
        }
    }

    void close() {
        if (state_->closed)
            return;
        state_->closed = true;
        for (const auto& entry : std::exchange(state_->entries, {}))
            postDone(entry);
    }

    bool isClosed() const { return state_->closed; }
    std::size_t listenerCount() const { return state_->entries.size(); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace corvalin::platform
