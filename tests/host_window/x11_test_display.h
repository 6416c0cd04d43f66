#pragma once

// A virtual X display of a known size for tests of the real program, and the few questions
// the tests ask of it (windows of a process, their geometry and map state, closing them).

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

namespace testing_support {

struct X11Window {
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

class X11TestDisplay {
public:
    // Starts Xvfb with one screen of the given size; check `ready()`.
    X11TestDisplay(int width, int height);
    ~X11TestDisplay();

    bool ready() const { return connection_ != nullptr; }
    QString name() const { return QString(":%1").arg(number_); }

    // The top-level window of the process titled `title`; none when it has none (yet).
    std::optional<X11Window> findWindow(qint64 pid, const QString& title) const;

    // Asks the window to close, as a window manager's close button does.
    void requestClose(std::uint32_t window) const;

private:
    pid_t server_ = -1;
    int number_ = -1;
    xcb_connection_t* connection_ = nullptr;
};

} // namespace testing_support
