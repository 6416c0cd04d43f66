#pragma once

#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace corvalin::backend {

template <typename T> struct ApiResult {
    std::optional<T> value;
    std::optional<std::string> error;
    bool ok = false;

    static ApiResult success(T v) { return ApiResult{std::move(v), std::nullopt, true}; }
    static ApiResult failure(std::string text) {
        return ApiResult{std::nullopt, std::move(text), false};
    }
};

// The user text for an error text (the table of known words first, then the text itself
// when it is short, else a general text).
std::string friendlyErrorMessage(const std::string& errorText);
// The text of a caught exception as `friendlyErrorMessage` reads it.
std::string errorText(const std::exception_ptr& error);

// Shows an error message on a screen; installed by the shell (its messenger). Until then
// errors are only returned.
using ErrorMessagePresenter = std::function<void(QObject* screen, const std::string& text)>;
void setErrorMessagePresenter(ErrorMessagePresenter presenter);
void presentErrorMessage(QObject* screen, const std::string& text);

inline constexpr std::chrono::seconds kCallTimeout{30};
inline constexpr const char* kCallTimedOutText = "Request timed out. Please try again.";

// Runs `call` for at most 30 seconds. A value gives success; a time-out or a failure gives
// a failure with a user text, shown on `screen` when `showError` is set and the screen
// still exists.
template <typename T>
QCoro::Task<ApiResult<T>> callWithTimeout(QCoro::Task<T> call, QPointer<QObject> screen,
                                          bool showError,
                                          platform::Timers& timers = platform::systemTimers()) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto shot = std::make_shared<platform::OneShot<Outcome>>();
    auto runner = [](QCoro::Task<T> task,
                     std::shared_ptr<platform::OneShot<Outcome>> done) -> QCoro::Task<> {
        Outcome outcome;
        try {
            outcome.value.emplace(co_await std::move(task));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done->complete(std::move(outcome));
    };
    runner(std::move(call), shot); // runs on; its outcome is ignored after a time-out

    std::optional<Outcome> outcome = co_await shot->wait(timers, kCallTimeout);
    std::string text;
    if (outcome && outcome->value)
        co_return ApiResult<T>::success(std::move(*outcome->value));
    text = outcome ? friendlyErrorMessage(errorText(outcome->error)) : kCallTimedOutText;
    if (showError && screen)
        presentErrorMessage(screen.data(), text);
    co_return ApiResult<T>::failure(text);
}

} // namespace corvalin::backend
