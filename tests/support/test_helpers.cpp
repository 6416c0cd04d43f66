#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

namespace testing_support {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void drainEvents(std::chrono::milliseconds duration) {
    QDeadlineTimer timer(duration);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!timer.hasExpired());
    // On a loaded machine the deadline can pass right after a long handler ran; what that
    // handler posted (a layout's queued show of new widgets, a deferred rebuild) still belongs to
    // the same step, so it is delivered before the caller looks.
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool runVoidTask(QCoro::Task<> task, std::chrono::milliseconds deadline) {
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return runTask<bool>(wrap(std::move(task)), deadline).value_or(false);
}

void reportTimeoutIfNotDone(bool done, std::chrono::milliseconds deadline) {
    if (!done)
        ADD_FAILURE() << "task did not complete within " << deadline.count() << " ms";
}

TempDir::TempDir() {
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    path_ = dir.path().toStdString();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace testing_support
