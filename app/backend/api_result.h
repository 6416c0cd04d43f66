#pragma once

#include "platform/coroutines.h"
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
    std::string text;
    try {
        std::optional<T> value =
            co_await platform::waitAtMost(timers, kCallTimeout, std::move(call));
        if (value)
            co_return ApiResult<T>::success(std::move(*value));
        text = kCallTimedOutText;
    } catch (...) {
        text = friendlyErrorMessage(errorText(std::current_exception()));
    }
    if (showError && screen)
        presentErrorMessage(screen.data(), text);
    co_return ApiResult<T>::failure(text);
}

} // namespace corvalin::backend
