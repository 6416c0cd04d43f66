#pragma once

// What the account screens' flows ask of the page that shows them: the messenger, the router,
// the code cells and the second view's transition. The screens implement it over their
// widgets; tests record the calls.

#include "platform/timers.h"

#include "shell/tap_debouncer.h"
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountScreenHooks {
public:
    virtual ~AccountScreenHooks() = default;

    virtual void showError(const std::string& text) = 0;
    virtual void showSuccess(const std::string& text) = 0;
    // With the messenger's default duration.
    virtual void showInfo(const std::string& text) = 0;

    virtual void go(std::string_view location) = 0;
    virtual bool canPop() const = 0;
    virtual void pop(std::optional<bool> result) = 0;

    virtual void haptic() {}

    // The six code cells: their joined text, empty when there are none.
    virtual std::string code() const = 0;
    virtual void clearCode() = 0;
    virtual void focusCode() = 0;

    // The second view (reset form, code step) slides in; played backwards, `done` runs when it
    // has finished.
    virtual void playForward() = 0;
    virtual void playBackward(std::function<void()> done) = 0;
};

// A page's back action: the page under it when the router holds one, else the profile that
// links to the account pages.
void leavePage(AccountScreenHooks& hooks);

// The time, tap table and settings the flows run on; tests give virtual time and their own
// tap table.
struct AccountEnvironment {
    platform::Timers& timers;
    shell::TapDebouncer& taps;
    // The support contact address the failure texts end with.
    std::string supportAddress;
    // The language table in force.
    std::function<const texts::AppLocalizations*()> texts;

    // The process's timers, tap table and settings; `texts` reads the table above `place`.
    static AccountEnvironment forPlace(const QObject* place);
    // The same with other time and tap table.
    AccountEnvironment withClock(platform::Timers& otherTimers,
                                 shell::TapDebouncer& otherTaps) const {
        return AccountEnvironment{otherTimers, otherTaps, supportAddress, texts};
    }
};

} // namespace corvalin::account
