#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corvalin::host {

// Runs posted tasks one after the other, in the order posted, on a thread of its own.
// Posting never waits for a task to run, and no lock of the poster is held while one runs.
class OrderedDispatcher {
public:
    OrderedDispatcher();
    // Runs what is still queued, then ends the thread. Never from inside a task.
    ~OrderedDispatcher();
    OrderedDispatcher(const OrderedDispatcher&) = delete;
    OrderedDispatcher& operator=(const OrderedDispatcher&) = delete;

    void post(std::function<void()> task);

    // Returns once everything posted before the call has run. Not from inside a task.
    void drain();

private:
    void run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false; // a task taken from the queue is running
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace corvalin::host
