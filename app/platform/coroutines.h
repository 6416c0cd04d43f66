#pragma once

// How screens and app objects run coroutines (see docs/architecture.md, "Coroutines"):
// - `launch(owner, task)` starts a flow without waiting and logs whatever escapes it;
// - `OwnerGuard` ends a flow quietly once its owner is gone after a `co_await`;
// - `waitAtMost(timers, limit, task)` waits for a task at most `limit` and lets it go on.

#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace corvalin::platform {

// Thrown by an `OwnerGuard` whose owner is gone; `launch` ends the flow on it without a word.
class OwnerGone final : public std::exception {
public:
    const char* what() const noexcept override { return "the owner of this flow is gone"; }
};

// Logs an exception that escaped a flow of `ownerName` (nothing for `OwnerGone`).
void logEscapedFailure(const std::string& ownerName, const std::exception_ptr& error);

namespace detail {
std::string describeOwner(const QObject* owner);

inline QCoro::Task<> runLogged(QCoro::Task<> task, std::string ownerName) {
    try {
        co_await std::move(task);
    } catch (...) {
        logEscapedFailure(ownerName, std::current_exception());
    }
}
} // namespace detail

// Starts `task` without waiting for it. The task runs to its end even when `owner` goes
// first (guard its steps with an `OwnerGuard`); an exception that escapes it is logged with
// the owner's class and name instead of being kept silently by the dropped task.
inline void launch(QObject* owner, QCoro::Task<> task) {
    detail::runLogged(std::move(task), detail::describeOwner(owner));
}
template <typename T> void launch(QObject* owner, QCoro::Task<T> task) {
    auto discard = [](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); };
    launch(owner, discard(std::move(task)));
}

// Holds its owner weakly. After each `co_await` a flow either awaits through the guard,
// `auto user = co_await guard(api.fetchUser());`, or checks in with `co_await guard;`: when
// the owner is gone by then, `OwnerGone` is thrown and the flow ends quietly under `launch`.
class OwnerGuard {
public:
    explicit OwnerGuard(QObject* owner) : owner_(owner) {}

    bool alive() const { return !owner_.isNull(); }
    void ensureAlive() const {
        if (!alive())
            throw OwnerGone();
    }

    template <typename T> QCoro::Task<T> operator()(QCoro::Task<T> task) const {
        return awaitThenCheck(owner_, std::move(task));
    }

    // `co_await guard;` never suspends; it only ends the flow when the owner is gone.
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const { ensureAlive(); }

private:
    template <typename T>
    static QCoro::Task<T> awaitThenCheck(QPointer<QObject> owner, QCoro::Task<T> task) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (owner.isNull())
                throw OwnerGone();
        } else {
            auto value = co_await std::move(task);
            if (owner.isNull())
                throw OwnerGone();
            co_return value;
        }
    }

    QPointer<QObject> owner_;
};

namespace detail {
template <typename T> struct RaceOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct RaceOutcome<void> { std::exception_ptr error; };
template <typename T> struct Race {
    std::shared_ptr<OneShot<RaceOutcome<T>>> shot = std::make_shared<OneShot<RaceOutcome<T>>>();
    bool abandoned = false;
};

template <typename T> QCoro::Task<> runRacer(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    RaceOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            auto value = co_await std::move(task);
            outcome.value.emplace(std::move(value));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (race->abandoned) {
        if (outcome.error) // nobody waits for this answer any more
            logEscapedFailure("a task that ran past its time limit", outcome.error);
        co_return;
    }
    race->shot->complete(std::move(outcome));
}
} // namespace detail

// Waits for `task` at most `limit` of `timers`' time. The value when it finished in time,
// none when the limit passed first; its exception is rethrown when it failed in time. A task
// that loses the race is not cancelled: it runs on to its end and a failure it ends with then
// is logged. (Void tasks: see the overload below.)
template <typename T>
QCoro::Task<std::optional<T>> waitAtMost(Timers& timers, std::chrono::milliseconds limit,
                                         QCoro::Task<T> task) {
    auto race = std::make_shared<detail::Race<T>>();
    detail::runRacer<T>(std::move(task), race);
    std::optional<detail::RaceOutcome<T>> outcome = co_await race->shot->wait(timers, limit);
    if (!outcome) {
        race->abandoned = true;
        co_return std::nullopt;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->value);
}

// For a task without a value: true when it finished in time.
inline QCoro::Task<bool> waitAtMost(Timers& timers, std::chrono::milliseconds limit,
                                    QCoro::Task<> task) {
    auto race = std::make_shared<detail::Race<void>>();
    detail::runRacer<void>(std::move(task), race);
    std::optional<detail::RaceOutcome<void>> outcome = co_await race->shot->wait(timers, limit);
    if (!outcome) {
        race->abandoned = true;
        co_return false;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return true;
}

} // namespace corvalin::platform
