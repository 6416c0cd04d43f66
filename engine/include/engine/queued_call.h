#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#include <thread>
#endif

namespace engine {

#if defined(__SANITIZE_THREAD__)
// Posts under way anywhere in the process; see postQueuedCall.
inline std::atomic<long> queuedCallsInFlight{0};
#endif

// Queues `work` on the thread of `context` (false when Qt refuses it). Every cross-thread post
// of the engine and the host goes through here.
//
// Under the thread sanitizer only: Qt's event queue orders a post before its call under a lock
// inside Qt, which the sanitizer cannot see when the system's Qt is not built with it, and Qt
// builds the call object inside invokeMethod, after anything this function could publish
// first. So each post is counted while it is under way, and a call waits, before it touches
// its call object, until no post is under way; the sanitizer then sees every finished post
// ordered before the call and reports real races rather than every call handed across.
template <typename Work> bool postQueuedCall(QObject* context, Work work) {
#if defined(__SANITIZE_THREAD__)
    auto call = [work = std::move(work)]() mutable {
        while (queuedCallsInFlight.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
        work();
    };
    queuedCallsInFlight.fetch_add(1, std::memory_order_relaxed);
    const bool posted = QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    queuedCallsInFlight.fetch_sub(1, std::memory_order_release);
    return posted;
#else
    return QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
#endif
}

} // namespace engine
