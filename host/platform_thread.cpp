#include "platform_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace corvalin::host {

bool PlatformPoster::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!context_)
        return false;
    // Posted while the context object is alive: its destruction discards the task unrun.
    return QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

PlatformThread::PlatformThread() {
    thread_.setObjectName("corvalin-platform");
    auto context = std::make_unique<QObject>();
    context->moveToThread(&thread_);
    context_ = context.release();
    {
        std::lock_guard lock(poster_->mutex_);
        poster_->context_ = context_;
    }
    thread_.start();
}

PlatformThread::~PlatformThread() {
    stop();
}

bool PlatformThread::isCurrent() const {
    return QThread::currentThread() == &thread_;
}

void PlatformThread::runAndWait(const std::function<void()>& task) {
    if (!context_)
        return;
    if (isCurrent()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(context_, task, Qt::BlockingQueuedConnection);
}

void PlatformThread::stop() {
    if (!context_)
        return;
    {
        std::lock_guard lock(poster_->mutex_);
        poster_->context_ = nullptr;
    }
    std::unique_ptr<QObject> context(std::exchange(context_, nullptr));
    // No new work arrives now; what is still queued is dropped unrun.
    QMetaObject::invokeMethod(
        context.get(), [raw = context.get()] { QCoreApplication::removePostedEvents(raw); },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // The thread has ended, so the context object can go from here.
}

} // namespace corvalin::host
