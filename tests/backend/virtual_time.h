#pragma once

#include "platform/timers.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace backend_test {

// Lets queued work (resumed coroutines, answered exchanges) run without moving time.
inline void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs `task` in virtual time: whenever nothing is left to do, time jumps to the next timer.
template <typename T>
std::optional<T> runVirtual(QCoro::Task<T> task, corvalin::platform::ManualTimers& timers,
                            int maxTimerSteps = 500) {
    auto outcome = testing_support::startTask(std::move(task));
    for (int step = 0; step <= maxTimerSteps; ++step) {
        settle();
        if (outcome->done)
            break;
        if (!timers.advanceToNextTimer()) {
            settle();
            break;
        }
    }
    if (!outcome->done)
        ADD_FAILURE() << "task did not complete in virtual time";
    return testing_support::takeOutcome(*outcome);
}

// Runs a task that needs no time to pass; true when it completed.
inline bool runVoidTaskNow(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    };
    runner(std::move(task), done);
    settle();
    return *done;
}

// Starts `task` and leaves it running; `result` is filled when it ends.
template <typename T>
void startTask(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result) {
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        try {
            out->emplace(co_await std::move(t));
        } catch (...) {
            ADD_FAILURE() << "background task failed";
        }
    };
    runner(std::move(task), std::move(result));
}

} // namespace backend_test
