#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvalin::connection {

// A one-way "stop" flag with callbacks. It never returns to not-cancelled: whoever wants to
// cancel the next batch makes a new one. Callbacks run at most once, in the order added;
// callbacks added while it fires are not run by that firing.
class CancelCallbacks {
public:
    using Callback = std::function<void()>;
    using CallbackId = std::uint64_t;

    bool cancelled() const { return cancelled_; }
    // Removes the callback added under `id`, if it is still there.
    void removeCancelCallback(CallbackId id);
    // Sets the flag and runs every callback once, ignoring their failures. Again: nothing.
    void fireCancel();

protected:
    // Appends `callback` and gives its id, or runs it at once when already cancelled (id 0).
    CallbackId add(Callback callback, bool failurePassesOn);

private:
    bool cancelled_ = false;
    CallbackId nextId_ = 1;
    std::vector<std::pair<CallbackId, Callback>> callbacks_;
};

// Made by whoever cancels a group of waits (a sweep, a screen's batch of probes) and shared
// with the scheduler, which registers one callback per waiter.
class CancelSignal final : public CancelCallbacks {
public:
    // When already cancelled the callback runs at once and its failure reaches the caller.
    CallbackId addCancelCallback(Callback callback) { return add(std::move(callback), true); }
};

// One per scheduled task, handed to its body; the scheduler fires it on a time-out or when the
// task's last waiter left. A body registers here what stops its work (closing its sockets).
class TaskCancelHandle final : public CancelCallbacks {
public:
    // When already cancelled the callback runs at once; its failure is ignored.
    CallbackId addCancelCallback(Callback callback) { return add(std::move(callback), false); }
};

using CancelSignalPtr = std::shared_ptr<CancelSignal>;
using TaskCancelHandlePtr = std::shared_ptr<TaskCancelHandle>;

inline CancelSignalPtr makeCancelSignal() {
    return std::make_shared<CancelSignal>();
}

} // namespace corvalin::connection
