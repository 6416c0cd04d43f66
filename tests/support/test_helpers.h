#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace testing_support {

using namespace std::chrono_literals;

// Runs the Qt event loop until `condition` holds or the deadline passes; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 5s);

// Processes pending events (queued deliveries) for a short while.
void drainEvents(std::chrono::milliseconds duration = 0ms);

void reportTimeoutIfNotDone(bool done, std::chrono::milliseconds deadline);

// What a coroutine started by `startTask` ended with; `done` once it has.
template <typename T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Starts a coroutine whose outcome the caller then drives to completion (real or virtual time).
// Dropping the runner's task is safe: a running task frees itself when it finishes.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<TaskOutcome<T>> out) -> QCoro::Task<> {
        try {
            out->value.emplace(co_await std::move(t));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    runner(std::move(task), outcome);
    return outcome;
}

// Same for a task without a result; its outcome holds true once the task finished.
inline std::shared_ptr<TaskOutcome<bool>> startVoidTask(QCoro::Task<> task) {
    auto finish = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return startTask(finish(std::move(task)));
}

// Rethrows the task's exception; its value when it finished, else none.
template <typename T> std::optional<T> takeOutcome(TaskOutcome<T>& outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return outcome.done ? std::move(outcome.value) : std::nullopt;
}

// Runs a coroutine to completion on the event loop. None when the deadline passed first
// (the test fails then with a clear message); an exception from the task is rethrown.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = 10s) {
    auto outcome = startTask(std::move(task));
    waitFor([&] { return outcome->done; }, deadline);
    if (!outcome->error)
        reportTimeoutIfNotDone(outcome->done, deadline);
    return takeOutcome(*outcome);
}

// Same for a task without a result; true when it completed in time.
bool runVoidTask(QCoro::Task<> task, std::chrono::milliseconds deadline = 10s);

// Finds a descendant widget by object name (the element key); null when absent.
template <typename W = QWidget> W* findByName(QObject* root, const std::string& objectName) {
    if (!root)
        return nullptr;
    return root->findChild<W*>(QString::fromStdString(objectName));
}

// A scratch folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace testing_support
