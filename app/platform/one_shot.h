#pragma once

#include "platform/timers.h"

#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvalin::platform {

// A result that is completed once (with a value, or empty) and that any number of coroutines
// can wait for, each with its own time limit. Later completions are ignored. Waiters are
// resumed from the event loop, never from inside `complete`, so completing is always safe.
template <typename T> class OneShot : public std::enable_shared_from_this<OneShot<T>> {
public:
    void complete(T value) {
        if (completed_)
            return;
        value_ = std::move(value);
        finish();
    }
    void completeEmpty() {
        if (completed_)
            return;
        finish();
    }
    bool isCompleted() const { return completed_; }
    const std::optional<T>& value() const { return value_; }

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<OneShot> shot, Timers* timers,
                std::optional<std::chrono::milliseconds> limit)
            : shot_(std::move(shot)), timers_(timers), limit_(limit) {}
        bool await_ready() const noexcept {
            return shot_->completed_ || (limit_ && *limit_ <= std::chrono::milliseconds::zero());
        }
        void await_suspend(std::coroutine_handle<> handle) {
            auto resumed = std::make_shared<bool>(false);
            auto resume = [handle, resumed] {
                if (*resumed)
                    return;
                *resumed = true;
                QTimer::singleShot(0, [handle] { handle.resume(); });
            };
            shot_->waiters_.push_back(resume);
            if (limit_ && timers_)
                timer_ = timers_->schedule(*limit_, resume);
        }
        // The value, or none when the shot was completed empty or the limit passed first.
        std::optional<T> await_resume() {
            timer_.cancel();
            return shot_->completed_ ? shot_->value_ : std::nullopt;
        }

    private:
        std::shared_ptr<OneShot> shot_;
        Timers* timers_;
        std::optional<std::chrono::milliseconds> limit_;
        TimerHandle timer_;
    };

    // Waits for completion, at most `limit` of `timers`' time when one is given.
    Awaiter wait(Timers& timers, std::optional<std::chrono::milliseconds> limit) {
        return Awaiter(this->shared_from_this(), &timers, limit);
    }
    Awaiter wait() { return Awaiter(this->shared_from_this(), nullptr, std::nullopt); }

private:
    void finish() {
        completed_ = true;
        auto waiters = std::exchange(waiters_, {});
        for (auto& resume : waiters)
            resume();
    }

    bool completed_ = false;
    std::optional<T> value_;
    std::vector<std::function<void()>> waiters_;
};

// Suspends the calling coroutine for `duration` of `timers`' time.
inline QCoro::Task<> sleepFor(Timers& timers, std::chrono::milliseconds duration) {
    auto never = std::make_shared<OneShot<bool>>();
    co_await never->wait(timers, duration);
}

} // namespace corvalin::platform
