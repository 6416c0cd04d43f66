#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <utility>

namespace engine {

// Counts hand-overs; see postQueuedCall.
inline std::atomic<unsigned long> queuedCallHandOffs{0};

// Queues `work` on the thread of `context` (false when Qt refuses it).
//
// Qt's event queue orders the hand-over under a lock inside Qt, which the thread sanitizer
// cannot see when the system's Qt is not built with it. The release and acquire on the
// hand-over count state the same order in a form it follows, so a sanitizer run reports real
// races rather than every call handed to another thread. Every cross-thread post of the
// engine and the host goes through here.
template <typename Work> bool postQueuedCall(QObject* context, Work work) {
    auto call = [work = std::move(work)]() mutable {
        queuedCallHandOffs.load(std::memory_order_acquire);
        work();
    };
    queuedCallHandOffs.fetch_add(1, std::memory_order_release);
    return QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

} // namespace engine
