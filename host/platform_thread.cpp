#include "platform_thread.h"

#include <engine/queued_call.h>

#include <QCoreApplication>

#include <future>
#include <memory>
#include <utility>

namespace corvalin::host {

bool PlatformPoster::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!context_)
        return false;
    // Posted while the context object is alive: its destruction discards the task unrun.
    return engine::postQueuedCall(context_, std::move(task));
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
    // The promise travels with the posted call: a call discarded unrun (the thread stopping)
    // breaks it, which ends the wait as well.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    engine::postQueuedCall(context_, [done = std::move(done), &task]() mutable {
        task();
        done->set_value();
    });
    finished.wait();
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
