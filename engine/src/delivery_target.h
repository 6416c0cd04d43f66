#pragma once

#include "engine/queued_call.h"

#include <QObject>

#include <memory>
#include <mutex>

namespace engine::detail {

// The thread-safe stand-in for a context object: deliveries are posted queued to it, and
// once the object is destroyed nothing more is posted. Posting and the object's destruction
// exclude each other, so a delivery never reaches a half-destroyed object; deliveries
// already posted are discarded by Qt together with the object.
class DeliveryTarget {
public:
    // The one target of a context object (null for a null context).
    static std::shared_ptr<DeliveryTarget> of(QObject* context);

    explicit DeliveryTarget(QObject* object) : object_(object) {}

    bool alive() const {
        std::lock_guard lock(mutex_);
        return object_ != nullptr;
    }

    // Queues `work` on the object's thread; false when the object is gone.
    template <typename Work> bool post(Work&& work) {
        std::lock_guard lock(mutex_);
        if (!object_)
            return false;
        postQueuedCall(object_, std::forward<Work>(work));
        return true;
    }

    void markDestroyed() {
        std::lock_guard lock(mutex_);
        object_ = nullptr;
    }

private:
    mutable std::mutex mutex_;
    QObject* object_;
};

} // namespace engine::detail
