#pragma once

#include "connection/probing/cancel_signal.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QCoroTask>

#include <algorithm>
#include <any>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvalin::connection {

// Runs asynchronous tasks named by a text key. Callers asking for a key whose task is queued or
// running share that task and each get its result; tasks wait in two first-in first-out lanes
// (high and normal); at most `maxConcurrent` run at once, each cut off after `taskTimeout`.
// A caller stops waiting when its `CancelSignal` fires (it gets none at once); when the last
// waiter of a task leaves, a queued task is dropped and a running one has its
// `TaskCancelHandle` fired. It never raises an error to a caller: a body that fails or runs
// past its time-out gives none to every waiter.
//
// Everything runs on one event loop; no locks. The scheduler's state is shared with its
// running bodies, so a body that outlives the scheduler finds nothing to report to.
template <typename V> class KeyedTaskScheduler {
public:
    using Body = std::function<QCoro::Task<V>(TaskCancelHandlePtr)>;

    KeyedTaskScheduler(platform::Timers& timers, int maxConcurrent,
                       std::chrono::milliseconds taskTimeout)
        : core_(std::make_shared<Core>(timers, maxConcurrent, taskTimeout)) {}
    // Every waiter still waiting gets none; running bodies are told to stop.
    ~KeyedTaskScheduler() { core_->close(); }
    KeyedTaskScheduler(const KeyedTaskScheduler&) = delete;
    KeyedTaskScheduler& operator=(const KeyedTaskScheduler&) = delete;

    // The result of the key's task (its first caller's body), or none: the signal fired (at
    // once when it already had), the body failed or timed out, the task was abandoned.
    QCoro::Task<std::optional<V>> schedule(CancelSignalPtr signal, bool high, Body body,
                                           std::string key) {
        if (!signal || signal->cancelled())
            co_return std::nullopt;
        auto shot = core_->enlist(signal, high, std::move(body), key);
        std::optional<V> value = co_await shot->wait();
        co_return value;
    }

    // While both lanes hold work, at most this many running tasks come from the high lane.
    int highLaneLimit() const { return std::max(1, core_->maxConcurrent - 2); }
    int maxConcurrent() const { return core_->maxConcurrent; }
    std::chrono::milliseconds taskTimeout() const { return core_->taskTimeout; }
    int runningCount() const { return core_->runningCount; }
    int runningHighCount() const { return core_->runningHighCount; }
    bool hasTaskFor(const std::string& key) const { return core_->tasksByKey.count(key) > 0; }
    // The keys waiting in a lane, first to start first.
    std::vector<std::string> queuedKeys(bool high) const {
        std::vector<std::string> keys;
        for (const auto& task : high ? core_->highLane : core_->normalLane)
            keys.push_back(task->key);
        return keys;
    }

private:
    struct Waiter {
        std::shared_ptr<platform::OneShot<V>> result = std::make_shared<platform::OneShot<V>>();
        CancelSignalPtr signal;
        std::optional<CancelCallbacks::CallbackId> registration;
    };
    struct Task {
        std::string key;
        Body body;
        bool high = false;
        std::vector<std::shared_ptr<Waiter>> waiters;
        TaskCancelHandlePtr handle = std::make_shared<TaskCancelHandle>();
        bool started = false;
        bool done = false;
        bool ranHigh = false;
        platform::TimerHandle timeout;
    };
    using TaskPtr = std::shared_ptr<Task>;

    struct Core : std::enable_shared_from_this<Core> {
        Core(platform::Timers& t, int max, std::chrono::milliseconds limit)
            : timers(t), maxConcurrent(max), taskTimeout(limit) {}

        platform::Timers& timers;
        int maxConcurrent;
        std::chrono::milliseconds taskTimeout;
        std::deque<TaskPtr> highLane;
        std::deque<TaskPtr> normalLane;
        std::map<std::string, TaskPtr> tasksByKey;
        int runningCount = 0;
        int runningHighCount = 0;

        std::shared_ptr<platform::OneShot<V>> enlist(const CancelSignalPtr& signal, bool high,
                                                     Body body, const std::string& key) {
            TaskPtr task;
            if (auto found = tasksByKey.find(key); found != tasksByKey.end()) {
                task = found->second;
                if (high && !task->high && !task->started) {
                    task->high = true; // promotion: a normal request never lowers a high task
                    if (removeFrom(normalLane, task))
                        highLane.push_back(task);
                }
            } else {
                task = std::make_shared<Task>();
                task->key = key;
                task->body = std::move(body);
                task->high = high;
                tasksByKey.emplace(key, task);
                (high ? highLane : normalLane).push_back(task);
            }
            auto waiter = std::make_shared<Waiter>();
            waiter->signal = signal;
            task->waiters.push_back(waiter);
            std::weak_ptr<Core> weakCore = this->shared_from_this();
            std::weak_ptr<Task> weakTask = task;
            std::weak_ptr<Waiter> weakWaiter = waiter;
            waiter->registration = signal->addCancelCallback([weakCore, weakTask, weakWaiter] {
                auto core = weakCore.lock();
                auto task = weakTask.lock();
                auto waiter = weakWaiter.lock();
                if (core && task && waiter)
                    core->leave(task, waiter);
            });
            pump();
            return waiter->result;
        }

        static bool removeFrom(std::deque<TaskPtr>& lane, const TaskPtr& task) {
            auto found = std::find(lane.begin(), lane.end(), task);
            if (found == lane.end())
                return false;
            lane.erase(found);
            return true;
        }

        void pump() {
            while (runningCount < maxConcurrent) {
                const int highLimit = std::max(1, maxConcurrent - 2);
                TaskPtr next;
                if (!highLane.empty() && (normalLane.empty() || runningHighCount < highLimit)) {
                    next = highLane.front();
                    highLane.pop_front();
                } else if (!normalLane.empty()) {
                    next = normalLane.front();
                    normalLane.pop_front();
                } else {
                    return;
                }
                start(next);
            }
        }

        void start(const TaskPtr& task) {
            task->started = true;
            task->ranHigh = task->high;
            if (task->ranHigh)
                ++runningHighCount;
            ++runningCount;
            std::weak_ptr<Core> weakCore = this->shared_from_this();
            task->timeout = timers.schedule(taskTimeout, [weakCore, task] {
                if (auto core = weakCore.lock()) {
                    task->handle->fireCancel();
                    core->finish(task, std::nullopt);
                }
            });
            runBody(this->shared_from_this(), task);
        }

        // Started and dropped: the coroutine frees itself when the body ends.
        static QCoro::Task<> runBody(std::shared_ptr<Core> core, TaskPtr task) {
            std::optional<V> result;
            try {
                auto running = task->body(task->handle);
                V value = co_await std::move(running);
                result.emplace(std::move(value));
            } catch (...) {
                result.reset(); // a failing body gives none to its waiters
            }
            core->finish(task, std::move(result));
        }

        void finish(const TaskPtr& task, std::optional<V> result) {
            if (task->done)
                return; // the time-out came first, or the body ended after it
            task->timeout.cancel();
            --runningCount;
            if (task->ranHigh)
                --runningHighCount;
            task->done = true;
            if (auto found = tasksByKey.find(task->key);
                found != tasksByKey.end() && found->second == task)
                tasksByKey.erase(found);
            if (task->handle->cancelled())
                result.reset();
            const auto waiters = task->waiters;
            for (const auto& waiter : waiters) {
                release(*waiter);
                if (result)
                    waiter->result->complete(*result);
                else
                    waiter->result->completeEmpty();
            }
            task->waiters.clear();
            pump();
        }

        static void release(Waiter& waiter) {
            if (waiter.registration)
                waiter.signal->removeCancelCallback(*std::exchange(waiter.registration, {}));
        }

        void close() {
            auto tasks = std::exchange(tasksByKey, {});
            highLane.clear();
            normalLane.clear();
            maxConcurrent = 0; // nothing starts any more
            for (auto& [key, task] : tasks) {
                task->timeout.cancel();
                task->done = true;
                if (task->started)
                    task->handle->fireCancel();
                for (const auto& waiter : std::exchange(task->waiters, {})) {
                    release(*waiter);
                    waiter->result->completeEmpty();
                }
            }
        }

        void leave(const TaskPtr& task, const std::shared_ptr<Waiter>& waiter) {
            auto found = std::find(task->waiters.begin(), task->waiters.end(), waiter);
            if (found == task->waiters.end())
                return;
            task->waiters.erase(found);
            release(*waiter);
            waiter->result->completeEmpty();
            if (!task->waiters.empty() || task->done)
                return;
            if (auto entry = tasksByKey.find(task->key);
                entry != tasksByKey.end() && entry->second == task)
                tasksByKey.erase(entry);
            if (!task->started) {
                removeFrom(highLane, task);
                removeFrom(normalLane, task);
                task->done = true; // never runs
                return;
            }
            // Running: it keeps its slot until its body ends or its time-out expires.
            task->handle->fireCancel();
        }
    };

    std::shared_ptr<Core> core_;
};

// The app's one scheduler for network probes: 6 at once, 12 seconds per task. Node probes and
// the server list's TCP probes share it, so its results are type-erased.
using ProbeScheduler = KeyedTaskScheduler<std::any>;
inline constexpr int kProbeSlots = 6;
inline constexpr std::chrono::seconds kProbeTaskTimeout{12};

// The shared instance, made on first use over the real timers.
ProbeScheduler& probeScheduler();

namespace detail {
template <typename R>
QCoro::Task<std::any> eraseResult(std::function<QCoro::Task<R>(TaskCancelHandlePtr)> body,
                                  TaskCancelHandlePtr handle) {
    R value = co_await body(std::move(handle));
    co_return std::any(std::move(value));
}
} // namespace detail

// Schedules a body with a typed result on a type-erased scheduler. A task of the same key that
// was made by a body of another result type gives none.
template <typename R>
QCoro::Task<std::optional<R>>
scheduleKeyedTask(ProbeScheduler& scheduler, CancelSignalPtr signal, bool high,
                  std::function<QCoro::Task<R>(TaskCancelHandlePtr)> body, std::string key) {
    ProbeScheduler::Body erased = [body = std::move(body)](TaskCancelHandlePtr handle) {
        return detail::eraseResult<R>(body, std::move(handle));
    };
    std::optional<std::any> value =
        co_await scheduler.schedule(std::move(signal), high, std::move(erased), std::move(key));
    if (!value)
        co_return std::nullopt;
    if (const R* typed = std::any_cast<R>(&*value))
        co_return R(*typed);
    co_return std::nullopt;
}

} // namespace corvalin::connection
