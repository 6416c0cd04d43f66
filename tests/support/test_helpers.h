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

// Runs a coroutine to completion on the event loop. None when the deadline passed first
// (the test fails then with a clear message); an exception from the task is rethrown.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = 10s) {
    struct Outcome {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            out->value.emplace(co_await std::move(t));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto running = runner(std::move(task), outcome);
    waitFor([&] { return outcome->done; }, deadline);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    reportTimeoutIfNotDone(outcome->done, deadline);
    return outcome->done ? std::move(outcome->value) : std::nullopt;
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
