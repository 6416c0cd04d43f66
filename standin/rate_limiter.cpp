#include "rate_limiter.h"

#include <algorithm>

namespace standin {

bool RateLimiter::allow(const std::string& client, std::chrono::steady_clock::time_point now) {
    if (perSecond_ <= 0)
        return true;
    std::lock_guard lock(mutex_);
    // Forget idle clients now and then so the table stays small.
    constexpr std::size_t kMaxClients = 10000;
    if (buckets_.size() > kMaxClients) {
        std::erase_if(buckets_, [&](const auto& entry) {
            return now - entry.second.updated > std::chrono::seconds(60);
        });
    }
    auto [it, added] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& bucket = it->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed * perSecond_);
    bucket.updated = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

} // namespace standin
