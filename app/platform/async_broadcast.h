#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvalin::platform {

// The app's one way to tell listeners about changes (a stream of values, optionally with
// errors). Values reach each listener later on the event loop of its context object, never
// inside the call that added them, and in the order added. A listener sees only values added
// after it subscribed, unless the broadcast replays its latest value to newcomers. Closing
// delivers the end to every listener; a listener that arrives after the close gets the end
// only. An owner that runs a source only while someone listens sets an activity hook.
template <typename T, typename Error = std::monostate> class AsyncBroadcast {
public:
    struct Listener {
        std::function<void(const T&)> onValue;
        std::function<void()> onDone;
        std::function<void(const Error&)> onError; // optional
    };
    enum class Replay { None, Latest };

private:
    struct Entry {
        QPointer<QObject> context;
        Listener listener;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        bool closed = false;
        Replay replay = Replay::None;
        std::optional<T> latest;
        std::function<void(bool active)> activity;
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
            auto entry = std::exchange(entry_, {});
            auto state = state_.lock();
            if (!state || std::erase(state->entries, entry) == 0)
                return;
            if (state->entries.empty() && state->activity)
                state->activity(false);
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
            if (state->entries.size() == 1 && state->activity)
                state->activity(true);
            if (state->latest)
                post(entry, [value = *state->latest](Entry& e) {
                    if (e.listener.onValue)
                        e.listener.onValue(value);
                });
            return Subscription(state_, entry);
        }

    private:
        std::weak_ptr<State> state_;
    };

    explicit AsyncBroadcast(Replay replay = Replay::None) { state_->replay = replay; }
    AsyncBroadcast(const AsyncBroadcast&) = delete;
    AsyncBroadcast& operator=(const AsyncBroadcast&) = delete;

    View view() const { return View(state_); }

    // Called with true when the first listener arrives and false when the last one leaves.
    void setActivityHook(std::function<void(bool active)> hook) {
        state_->activity = std::move(hook);
    }

    // Ignored once closed.
    void add(const T& value) {
        if (state_->closed)
            return;
        if (state_->replay == Replay::Latest)
            state_->latest = value;
        for (const auto& entry : state_->entries) {
            post(entry, [value](Entry& e) {
                if (e.listener.onValue)
                    e.listener.onValue(value);
            });
        }
    }

    // Ignored once closed.
    void addError(const Error& error) {
        if (state_->closed)
            return;
        for (const auto& entry : state_->entries) {
            post(entry, [error](Entry& e) {
                if (e.listener.onError)
                    e.listener.onError(error);
            });
        }
    }

    // A replaying broadcast forgets its latest value (its source stopped).
    void forgetLatest() { state_->latest.reset(); }
    const std::optional<T>& latest() const { return state_->latest; }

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
