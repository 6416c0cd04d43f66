#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace standin {

// A token bucket per client: `perSecond` requests on average, bursts up to `burst`.
// A rate of 0 lets everything through.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}
    bool allow(const std::string& client, std::chrono::steady_clock::time_point now);
    bool enabled() const { return perSecond_ > 0; }

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point updated;
    };
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

} // namespace standin
