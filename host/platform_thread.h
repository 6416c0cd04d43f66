#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

namespace corvalin::host {

// Hands work to the host's platform thread from any thread. Shared with workers that may
// outlive the thread: once closed, posts are dropped, and work posted before the close but
// not yet run is discarded with the thread's context object.
class PlatformPoster {
public:
    // Runs `task` later on the platform thread, after everything posted before; false when
    // the thread no longer takes work.
    bool post(std::function<void()> task);

private:
    friend class PlatformThread;
    std::mutex mutex_;
    QObject* context_ = nullptr;
};

// The host's platform thread: a thread of its own with a context object, so that channels
// created with that context have their calls delivered there, and waits on the tunnel
// service never stall painting on the GUI thread.
class PlatformThread {
public:
    PlatformThread();
    // Stops the thread (see stop()).
    ~PlatformThread();
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    // The context object living on the thread; null once stopped.
    QObject* context() const { return context_; }
    const std::shared_ptr<PlatformPoster>& poster() const { return poster_; }
    bool isCurrent() const;

    // Runs `task` on the platform thread and returns when it has run (at once when called
    // there). Does nothing once stopped.
    void runAndWait(const std::function<void()>& task);

    // Closes the poster, discards what is still queued, destroys the context object and ends
    // the thread. Not from the platform thread itself.
    void stop();

private:
    QThread thread_;
    QObject* context_ = nullptr; // owned; deleted by stop() once the thread has ended
    std::shared_ptr<PlatformPoster> poster_ = std::make_shared<PlatformPoster>();
};

} // namespace corvalin::host
