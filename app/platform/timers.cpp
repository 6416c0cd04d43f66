#include "platform/timers.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace corvalin::platform {

std::chrono::steady_clock::time_point SystemTimers::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemTimers::wallNow() const {
    return std::chrono::system_clock::now();
}

namespace {

// Every pending real timer of one thread, kept as a timer id of one object per thread rather
// than one timer object each: a wait costs no object, connection or deferred delete (whose post
// wakes the event loop through a system call), which counts where a wait with a limit is set up
// and cancelled for every step of every node probe. Owned by the thread's event dispatcher, so
// timers still pending when the dispatcher goes are freed with it, like Qt's own.
class TimerHost final : public QObject {
public:
    // The calling thread's host, made on first use.
    static TimerHost* current() {
        thread_local QPointer<TimerHost> host;
        if (!host)
            host = new TimerHost(QAbstractEventDispatcher::instance());
        return host;
    }

    // The timer's id and serial number (an id is reused once its timer is gone, the pair never).
    std::pair<int, std::uint64_t> start(std::chrono::milliseconds delay,
                                        std::function<void()> fire) {
        const int id = startTimer(delay, Qt::PreciseTimer);
        if (id == 0) // no event loop on this thread: nothing would ever fire it
            return {0, 0};
        const std::uint64_t serial = ++serial_;
        pending_[id] = Pending{serial, std::move(fire)};
        return {id, serial};
    }

    void stop(int id, std::uint64_t serial) {
        const auto found = pending_.find(id);
        if (found == pending_.end() || found->second.serial != serial)
            return; // fired already
        pending_.erase(found);
        killTimer(id);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const int id = event->timerId();
        killTimer(id);
        const auto found = pending_.find(id);
        if (found == pending_.end())
            return;
        // Out of the table before it runs: the callback may start or stop other timers.
        std::function<void()> fire = std::move(found->second.fire);
        pending_.erase(found);
        fire();
    }

private:
    explicit TimerHost(QObject* parent) : QObject(parent) {}

    struct Pending {
        std::uint64_t serial;
        std::function<void()> fire;
    };
    std::unordered_map<int, Pending> pending_;
    std::uint64_t serial_ = 0;
};

} // namespace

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
    TimerHost* host = TimerHost::current();
    const auto [id, serial] = host->start(delay, [cancelled, fire = std::move(fire)] {
        if (!*cancelled)
            fire();
    });
    return TimerHandle(cancelled, [host = QPointer<TimerHost>(host), id, serial] {
        // A timer is stopped on its own thread only; from elsewhere it fires for nothing.
        if (host && host->thread() == QThread::currentThread())
            host->stop(id, serial);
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
