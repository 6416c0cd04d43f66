#include "platform/worker_pool.h"

#include <engine/queued_call.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace corvalin::platform {
namespace {

// Hands the work to the pool on suspension; the pool thread posts the resumption back to a
// context object of the awaiting thread, so the coroutine never runs on the worker.
class WorkerPoolCall {
public:
    explicit WorkerPoolCall(std::function<void()> work) : work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        QObject* home = homeContext();
        QThreadPool::globalInstance()->start([this, awaiting, home] {
            try {
                work_();
            } catch (...) {
                error_ = std::current_exception();
            }
            // Resumed on the awaiting thread; the frame (and this object) lives until then.
            engine::postQueuedCall(home, [awaiting] { awaiting.resume(); });
        });
    }
    void await_resume() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    // A context object living on the calling thread: the application object on the main
    // thread, one object per thread elsewhere.
    static QObject* homeContext() {
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && app->thread() == QThread::currentThread())
            return app;
        thread_local QObject perThread;
        return &perThread;
    }

    std::function<void()> work_;
    std::exception_ptr error_;
};

} // namespace

QCoro::Task<> runOnWorkerPool(std::function<void()> work) {
    WorkerPoolCall call(std::move(work)); // a named awaiter: GCC 12 mishandles temporaries here
    co_await call;
}

} // namespace corvalin::platform
