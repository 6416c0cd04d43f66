#pragma once

#include "service/service_connection.h"

#include <mutex>
#include <string>
#include <vector>

// What a service connection hands on (its status changes and log texts, on its reading
// thread), kept for a test to look at from its own.
class HeardFromService {
public:
    corvalin::host::service::ServiceConnection::Handlers handlers() {
        corvalin::host::service::ServiceConnection::Handlers handlers;
        handlers.onStatus = [this](const std::string& status) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
        };
        handlers.onLog = [this](std::string_view text) {
            std::lock_guard lock(mutex_);
            logs_.emplace_back(text);
        };
        return handlers;
    }
    std::vector<std::string> statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    std::vector<std::string> logs() const {
        std::lock_guard lock(mutex_);
        return logs_;
    }
    // The log texts one per line.
    std::string logLines() const {
        std::string lines;
        for (const std::string& text : logs())
            lines += text + "\n";
        return lines;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> statuses_;
    std::vector<std::string> logs_;
};
