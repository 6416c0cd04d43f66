#pragma once

#include "platform/json.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
class Timers;
} // namespace corvalin::platform

namespace corvalin::backend {

// The endpoints known to lack the batched start-up route, each until a moment at most 24
// hours ahead, kept as a JSON object (base URL -> milliseconds since the epoch) under one
// preference key. Endpoint discovery owns the preferences handle it reads through; without
// one (before storage is ready) the memory is empty and nothing is written.
class NoBootstrapMemory {
public:
    static constexpr std::chrono::milliseconds kLifetime = std::chrono::hours(24);

    explicit NoBootstrapMemory(platform::Timers& timers) : timers_(timers) {}

    void setPreferences(platform::PreferencesStore* preferences) { preferences_ = preferences; }

    // The stored entries; anything unreadable reads as an empty memory.
    std::map<std::string, std::int64_t> load() const;
    // True while the endpoint's entry lies ahead by at most 24 hours. An entry further ahead
    // (a clock that jumped back, a damaged file) is dropped with a log line and answers false.
    bool isRemembered(const std::string& endpoint);
    // Keeps the endpoint for 24 hours from now and drops the entries that are no longer valid.
    void remember(const std::string& endpoint);
    void forget(const std::string& endpoint);

private:
    bool isValid(std::int64_t untilMs, std::int64_t nowMs) const;
    std::int64_t nowMs() const;

    platform::Timers& timers_;
    platform::PreferencesStore* preferences_ = nullptr;
};

} // namespace corvalin::backend
