#include "platform/timers.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace corvalin::platform {

std::chrono::steady_clock::time_point SystemTimers::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemTimers::wallNow() const {
    return std::chrono::system_clock::now();
}

TimerHandle SystemTimers::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    auto cancelled = std::make_shared<bool>(false);
    if (delay <= std::chrono::milliseconds::zero()) {
        // Due at once: queued behind what is already posted, as always.
        QTimer::singleShot(0, Qt::PreciseTimer, [cancelled, fire = std::move(fire)] {
            if (!*cancelled)
                fire();
        });
        return TimerHandle(cancelled);
    }
    // Most waits with a limit end before it (a probe's connect, a request's time-out): a
    // cancelled timer is stopped and freed at once instead of firing for nothing later, which
    // keeps the event loop's list of timers short.
    // Owned by the thread's event dispatcher until it fires or is cancelled, like Qt's own
    // single-shot timers, so one still waiting when the dispatcher goes is freed with it.
    auto* timer = new QTimer(QAbstractEventDispatcher::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, fire = std::move(fire)] {
        timer->deleteLater();
        if (!*cancelled)
            fire();
    });
    timer->start(delay);
    return TimerHandle(cancelled, [guard = QPointer<QTimer>(timer)] {
        // A timer is stopped on its own thread only; from elsewhere it fires for nothing. One
        // that fired already is on its way out.
        if (guard && guard->isActive() && guard->thread() == QThread::currentThread()) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

Timers& systemTimers() {
    static SystemTimers timers;
    return timers;
}

TimerHandle ManualTimers::schedule(std::chrono::milliseconds delay, std::function<void()> fire) {
    auto cancelled = std::make_shared<bool>(false);
    pending_.push_back(Pending{monotonic_ + std::max(delay, std::chrono::milliseconds::zero()),
                               nextOrder_++, cancelled, std::move(fire)});
    return TimerHandle(cancelled);
}

void ManualTimers::prune() {
    std::erase_if(pending_, [](const Pending& p) { return *p.cancelled; });
}

void ManualTimers::moveTo(std::chrono::steady_clock::time_point to) {
    if (to > monotonic_) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(to - monotonic_);
        monotonic_ = to;
    }
}

bool ManualTimers::advanceToNextTimer() {
    prune();
    if (pending_.empty())
        return false;
    auto next =
        std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    Pending due = std::move(*next);
    pending_.erase(next);
    moveTo(due.due);
    *due.cancelled = true;
    due.fire();
    return true;
}

void ManualTimers::advance(std::chrono::nanoseconds by) {
    const auto target = monotonic_ + by;
    for (;;) {
        prune();
        auto next =
            std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == pending_.end() || next->due > target)
            break;
        advanceToNextTimer();
    }
    moveTo(target);
}

std::size_t ManualTimers::pendingTimers() const {
    return static_cast<std::size_t>(std::count_if(pending_.begin(), pending_.end(),
                                                  [](const auto& p) { return !*p.cancelled; }));
}

} // namespace corvalin::platform
