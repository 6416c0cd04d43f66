#pragma once

#include "shell/route_table.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::shell {

// The app's router: one location at a time, changed only through go(). Before every change the
// sign-in guard runs; a blocked location leaves the current one in place and is followed by a
// separate navigation to "/login". A route with a redirect ("/about") answers its target.
class Router : public QObject {
    Q_OBJECT

public:
    // Whether the user holds a session; none when there is no ApiProvider to ask.
    using SessionProbe = std::function<std::optional<bool>()>;

    explicit Router(QObject* parent = nullptr);

    void setSessionProbe(SessionProbe probe) { probe_ = std::move(probe); }

    const Location& location() const { return location_; }

    // Goes to the location text ("/register?from=purchase"); the new location replaces the
    // current page. Going to the current location again changes nothing.
    void go(std::string_view locationText);

signals:
    // The location changed; `previous` is where the app was.
    void locationChanged(const corvalin::shell::Location& location,
                         const corvalin::shell::Location& previous);
    // A navigation was refused by the guard (tests watch it).
    void blocked(const corvalin::shell::Location& refused);

private:
    Location location_;
    SessionProbe probe_;
};

// The router above the place (the app root's), or none.
Router* findRouter(const QObject* place);
// Goes to a location from a place in the UI tree; nothing when there is no router above it.
void navigateTo(const QObject* place, std::string_view locationText);

} // namespace corvalin::shell
