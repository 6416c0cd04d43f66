#pragma once

// The app's view of the share plug-in: shares a text, optionally with an image, and tells
// whether the user shared it.

#include "platform/platform_call_error.h"

#include <engine/channels.h>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {

enum class ShareResult { Success, Dismissed, Unavailable };

struct ShareRequest {
    std::string text;
    std::optional<std::vector<std::uint8_t>> image; // PNG bytes
    std::string imageName;                          // e.g. "corvalin_referral_AB12.png"
};

class ShareFacility {
public:
    virtual ~ShareFacility() = default;
    // Throws PlatformCallError when the share could not be offered.
    virtual QCoro::Task<ShareResult> share(ShareRequest request) = 0;
};

class ChannelShareFacility : public ShareFacility {
public:
    ChannelShareFacility(engine::BinaryMessenger& messenger, QObject* context);
    QCoro::Task<ShareResult> share(ShareRequest request) override;

private:
    engine::MethodChannel method_;
};

// For tests: keeps the requests and answers what it was told.
class FakeShareFacility : public ShareFacility {
public:
    QCoro::Task<ShareResult> share(ShareRequest request) override;

    void setResult(ShareResult result) { result_ = result; }
    void setFailure(std::optional<PlatformCallError> failure) { failure_ = std::move(failure); }
    const std::vector<ShareRequest>& requests() const { return requests_; }

private:
    ShareResult result_ = ShareResult::Success;
    std::optional<PlatformCallError> failure_;
    std::vector<ShareRequest> requests_;
};

// "success", "dismissed", "unavailable"; none for any other answer.
std::optional<ShareResult> shareResultFromText(const std::string& text);

} // namespace corvalin::platform
