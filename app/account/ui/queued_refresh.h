#pragma once

// A page's refresh on the next turn of the event loop: a change seen while a control of the
// old content handles its tap must not delete that control under it, and a burst of changes
// refreshes once.

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace corvalin::account {

class QueuedRefresh {
public:
    QueuedRefresh(QObject* owner, std::function<void()> run)
        : owner_(owner), run_(std::move(run)) {}

    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                pending_ = false;
                run_();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> run_;
    bool pending_ = false;
};

} // namespace corvalin::account
