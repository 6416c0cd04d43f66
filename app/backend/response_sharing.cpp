// The shared entries of the section keys and the start-up gate of ApiClient.
#include "backend/api_client.h"
#include "platform/ascii_text.h"

#include <algorithm>
#include <cctype>

namespace corvalin::backend {

namespace {

struct SectionKey {
    const char* key;
    bool tokenBound;
};

constexpr SectionKey kSectionKeys[] = {
    {"GET /ed25519.pub", false},
    {"POST /user", true},
    {"GET /member", true},
    {"GET /bonus", true},
    {"GET /notices/unread-count", true},
    {"POST /public/product", false},
    {"GET /public/server", false},
};

} // namespace

const std::vector<std::string>& ApiClient::sectionKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const auto& section : kSectionKeys)
            all.emplace_back(section.key);
        return all;
    }();
    return keys;
}

bool ApiClient::isTokenBoundKey(const std::string& key) {
    return std::any_of(std::begin(kSectionKeys), std::end(kSectionKeys),
                       [&](const SectionKey& s) { return s.tokenBound && key == s.key; });
}

std::optional<std::string> ApiClient::cacheKeyFor(const std::string& method,
                                                  const std::string& path,
                                                  const std::optional<Json>& body) const {
    const std::string key = platform::asciiUpper(method) + " " + path;
    const auto& keys = sectionKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        return std::nullopt;
    if (body && !(body->is_object() && body->empty()))
        return std::nullopt;
    return key;
}

std::shared_ptr<InFlightRequest> ApiClient::lookupCachedResponse(const std::string& key) {
    const auto it = responses_.find(key);
    if (it == responses_.end())
        return nullptr;
    const auto& entry = it->second;
    const bool fresh = timers_.monotonicNow() - entry->createdAt() <= timings_.entryLifetime;
    const bool sameSession = !isTokenBoundKey(key) || entry->token() == token_;
    if (fresh && sameSession)
        return entry;
    responses_.erase(it);
    return nullptr;
}

void ApiClient::removeIfSame(const std::shared_ptr<InFlightRequest>& entry) {
    if (!entry)
        return;
    const auto it = responses_.find(entry->key());
    if (it != responses_.end() && it->second == entry)
        responses_.erase(it);
}

void ApiClient::releaseInFlight(const std::shared_ptr<InFlightRequest>& entry) {
    if (!entry || entry->isCompleted())
        return;
    entry->completeWithoutAnswer();
    if (startupActive_) {
        if (auto base = endpoints_->baseUrl())
            failedKeys_[entry->key()] = *base;
    }
    removeIfSame(entry);
}

void ApiClient::invalidateAfterWrite(const std::string& method) {
    if (platform::asciiUpper(method) == "GET")
        return;
    if (!startupActive_ && responses_.empty())
        return;
    startupActive_ = false;
    dropTokenBoundEntries();
}

void ApiClient::dropTokenBoundEntries() {
    std::erase_if(responses_, [](const auto& item) { return isTokenBoundKey(item.first); });
    ++generation_;
}

void ApiClient::resetResponseCaches() {
    responses_.clear();
    failedKeys_.clear();
    ++generation_;
}

void ApiClient::storeSharedEntry(std::shared_ptr<InFlightRequest> entry) {
    if (!entry)
        return;
    const std::string key = entry->key();
    responses_[key] = std::move(entry);
}

void ApiClient::beginStartup() {
    resetResponseCaches();
    startupActive_ = true;
    if (startupGate_)
        startupGate_->complete(true);
    startupGate_ = std::make_shared<platform::OneShot<bool>>();
    startupDeadline_ = timers_.monotonicNow() + timings_.startupGateLimit;
}

void ApiClient::releaseStartupGate() {
    if (startupGate_)
        startupGate_->complete(true);
}

void ApiClient::endStartup() {
    startupActive_ = false;
    releaseStartupGate();
}

QCoro::Task<> ApiClient::waitForStartupGate() {
    if (!startupActive_ || !startupGate_ || startupGate_->isCompleted())
        co_return;
    auto remaining = timings_.startupGateLimit;
    if (startupDeadline_) {
        remaining = std::min(remaining, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            *startupDeadline_ - timers_.monotonicNow()));
    }
    if (remaining <= std::chrono::milliseconds::zero())
        co_return;
    auto gate = startupGate_;
    co_await gate->wait(timers_, remaining);
}

} // namespace corvalin::backend
