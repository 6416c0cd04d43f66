#pragma once

// The app's root navigator key: the widget that stands for the app's navigator once the
// router has built it. The messenger uses it when a caller gives no context (for example
// after the caller's sheet has closed). Kept for the life of the process.

#include <QPointer>
#include <QWidget>

namespace corvalin::shell {

class RootNavigatorKey {
public:
    // The router sets the page host it builds; none before the first frame.
    static void set(QWidget* navigator) { widget() = navigator; }
    static QWidget* currentContext() { return widget().data(); }

private:
    static QPointer<QWidget>& widget() {
        static QPointer<QWidget> navigator;
        return navigator;
    }
};

} // namespace corvalin::shell
