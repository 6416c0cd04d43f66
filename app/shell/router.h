#pragma once

#include "shell/route_table.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::shell {

// How the router's stack of pages changed.
enum class NavigationKind {
    replace, // go: the location's page replaced the whole stack
    push,    // a page was put on top
    pop,     // the top page was closed
};

struct Navigation {
    NavigationKind kind = NavigationKind::replace;
    Location location; // the top of the stack now
    Location previous; // the top before
};

// The value a pushed page is closed with: the page's own answer (true or false), or none
// when it was closed without one or went because a replacing navigation dropped it.
using PopResult = std::optional<bool>;

// The app's router: a stack of pages, the bottom one first. `go` replaces the stack with the
// location's page, `push` puts a page on top and `pop` closes the top one. Before every change
// of location the sign-in guard runs; a refused location leaves the stack as it is and is
// followed by a separate navigation to "/login". A route with a redirect ("/about") answers
// its target.
class Router : public QObject {
    Q_OBJECT

public:
    // Whether the user holds a session; none when there is no ApiProvider to ask.
    using SessionProbe = std::function<std::optional<bool>()>;
    // Runs once when a pushed page leaves the stack, with the value it was popped with.
    using PoppedHandler = std::function<void(PopResult)>;

    explicit Router(QObject* parent = nullptr);

    void setSessionProbe(SessionProbe probe) { probe_ = std::move(probe); }

    // The location of the top page.
    const Location& location() const { return stack_.back().location; }
    // The locations of the stack, the bottom one first; never empty.
    std::vector<Location> stack() const;
    std::size_t depth() const { return stack_.size(); }
    // True when a page lies under the top one.
    bool canPop() const { return stack_.size() > 1; }

    // Goes to the location text ("/register?from=purchase"): its page replaces the whole
    // stack. Going to the location already shown alone changes nothing.
    void go(std::string_view locationText);
    // Puts the location's page on top; `onPopped` runs once that page leaves the stack (with
    // none when the guard refused it or a later `go` dropped it). False when refused.
    bool push(std::string_view locationText, PoppedHandler onPopped = {});
    // Closes the top page with `result`, back to the page under it. False, and nothing
    // changes, when the top page is the only one. A page under it that now needs a session the
    // user no longer holds is refused like any other entry: the app goes to "/login".
    bool pop(PopResult result = std::nullopt);

signals:
    // The stack changed (the page host follows it); sent before locationChanged.
    void navigated(const corvalin::shell::Navigation& navigation);
    // The top location changed; `previous` is where the app was.
    void locationChanged(const corvalin::shell::Location& location,
                         const corvalin::shell::Location& previous);
    // A navigation was refused by the guard (tests watch it).
    void blocked(const corvalin::shell::Location& refused);

private:
    struct Entry {
        Location location;
        PoppedHandler onPopped;
    };

    // The location a text leads to after redirects and the guard; none when the guard
    // refused it (the app is then on its way to "/login").
    std::optional<Location> admit(Location next);
    void announce(NavigationKind kind, const Location& previous);

    std::vector<Entry> stack_;
    SessionProbe probe_;
};

// The router above the place (the app root's), or none.
Router* findRouter(const QObject* place);
// Goes to a location from a place in the UI tree; nothing when there is no router above it.
void navigateTo(const QObject* place, std::string_view locationText);
// Pushes a location from a place in the UI tree; nothing when there is no router above it.
void pushTo(const QObject* place, std::string_view locationText);
// Pushes a location and completes with the value its page is popped with (none without a
// router, when refused, or when the page went without one).
QCoro::Task<PopResult> pushForResult(const QObject* place, std::string locationText);

} // namespace corvalin::shell
