#include "ordered_dispatcher.h"

#include <exception>
#include <iostream>

namespace corvalin::host {

OrderedDispatcher::OrderedDispatcher() : worker_([this] { run(); }) {}

OrderedDispatcher::~OrderedDispatcher() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void OrderedDispatcher::post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void OrderedDispatcher::drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.empty() && !running_; });
}

void OrderedDispatcher::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and nothing left to run
        auto task = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        guard.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            std::cerr << "[OrderedDispatcher] a task failed: " << error.what() << std::endl;
        } catch (...) {
            std::cerr << "[OrderedDispatcher] a task failed" << std::endl;
        }
        guard.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace corvalin::host
