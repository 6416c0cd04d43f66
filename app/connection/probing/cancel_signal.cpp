#include "connection/probing/cancel_signal.h"

#include <algorithm>

namespace corvalin::connection {

CancelCallbacks::CallbackId CancelCallbacks::add(Callback callback, bool failurePassesOn) {
    if (!cancelled_) {
        const CallbackId id = nextId_++;
        callbacks_.emplace_back(id, std::move(callback));
        return id;
    }
    if (failurePassesOn) {
        callback();
        return 0;
    }
    try {
        callback();
    } catch (...) {
        // A cancelled task's clean-up that fails must not stop the task's own ending.
    }
    return 0;
}

void CancelCallbacks::removeCancelCallback(CallbackId id) {
    auto found = std::find_if(callbacks_.begin(), callbacks_.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (found != callbacks_.end())
        callbacks_.erase(found);
}

void CancelCallbacks::fireCancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    const auto callbacks = callbacks_; // a callback may add or remove others
    for (const auto& entry : callbacks) {
        try {
            entry.second();
        } catch (...) {
            // One failing callback does not keep the others from running.
        }
    }
    callbacks_.clear();
}

} // namespace corvalin::connection
