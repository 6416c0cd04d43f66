#pragma once

#include "platform/json.h"
#include "platform/one_shot.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::backend {

// One shared entry of a section key: answered once by the request (or the start-up batch)
// that owns it, read by every request for the same key that waits for it.
class InFlightRequest {
public:
    InFlightRequest(std::string key, std::optional<std::string> token,
                    std::chrono::steady_clock::time_point createdAt)
        : key_(std::move(key)), token_(std::move(token)), createdAt_(createdAt),
          answer_(std::make_shared<platform::OneShot<Json>>()) {}

    // An entry that is already answered with `body` (made by the start-up batch).
    static std::shared_ptr<InFlightRequest> fromSection(std::string key,
                                                        std::optional<std::string> token,
                                                        std::chrono::steady_clock::time_point now,
                                                        Json body) {
        auto entry = std::make_shared<InFlightRequest>(std::move(key), std::move(token), now);
        entry->complete(std::move(body));
        return entry;
    }

    const std::string& key() const { return key_; }
    const std::optional<std::string>& token() const { return token_; }
    std::chrono::steady_clock::time_point createdAt() const { return createdAt_; }

    // First completion wins; later ones are ignored.
    void complete(Json body) { answer_->complete(std::move(body)); }
    void completeWithoutAnswer() { answer_->completeEmpty(); }
    bool isCompleted() const { return answer_->isCompleted(); }
    const std::optional<Json>& answer() const { return answer_->value(); }

    // The answer, or none when the entry failed or `limit` passed first.
    auto waitForAnswer(platform::Timers& timers, std::chrono::milliseconds limit) {
        return answer_->wait(timers, limit);
    }

private:
    std::string key_;
    std::optional<std::string> token_;
    std::chrono::steady_clock::time_point createdAt_;
    std::shared_ptr<platform::OneShot<Json>> answer_;
};

} // namespace corvalin::backend
