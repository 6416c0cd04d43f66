#pragma once

// The app's view of the gallery plug-in: whether images can be saved, and saving image
// bytes into an album of the user's pictures.

#include "platform/platform_call_error.h"

#include <engine/channels.h>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {

class Gallery {
public:
    virtual ~Gallery() = default;
    virtual QCoro::Task<bool> hasAccess() = 0;
    virtual QCoro::Task<bool> requestAccess() = 0;
    // Saves the image under the name (the extension follows the image's kind) and answers
    // where; throws PlatformCallError ("INVALID_IMAGE", "ACCESS_DENIED", "SAVE_FAILED", ...).
    virtual QCoro::Task<std::string> saveImage(std::vector<std::uint8_t> bytes, std::string album,
                                               std::string name) = 0;
};

class ChannelGallery : public Gallery {
public:
    ChannelGallery(engine::BinaryMessenger& messenger, QObject* context);
    QCoro::Task<bool> hasAccess() override;
    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<std::string> saveImage(std::vector<std::uint8_t> bytes, std::string album,
                                       std::string name) override;

private:
    engine::MethodChannel method_;
};

// For tests: keeps what was saved.
class FakeGallery : public Gallery {
public:
    struct SavedImage {
        std::vector<std::uint8_t> bytes;
        std::string album;
        std::string name;
    };

    QCoro::Task<bool> hasAccess() override;
    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<std::string> saveImage(std::vector<std::uint8_t> bytes, std::string album,
                                       std::string name) override;

    void setAccess(bool access) { access_ = access; }
    void setGrantOnRequest(bool grant) { grantOnRequest_ = grant; }
    void setSaveFailure(std::optional<PlatformCallError> failure) { failure_ = std::move(failure); }
    const std::vector<SavedImage>& saved() const { return saved_; }
    int accessRequests() const { return requests_; }

private:
    bool access_ = true;
    bool grantOnRequest_ = false;
    int requests_ = 0;
    std::optional<PlatformCallError> failure_;
    std::vector<SavedImage> saved_;
};

} // namespace corvalin::platform
