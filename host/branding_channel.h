#pragma once

#include <engine/channels.h>
#include <engine/messenger.h>

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace corvalin::host {

inline constexpr const char* kBrandingChannelName = "orvendel/branding";

// The branding channel: lets the app set the main window's title ("setTitle"). Lives on the
// GUI thread with the window, whose title setter it is given.
class BrandingChannel {
public:
    using TitleSetter = std::function<void(const QString& title)>;

    // `context` (the window, on the GUI thread) decides where calls are handled.
    BrandingChannel(engine::BinaryMessenger& messenger, QObject* context, TitleSetter setTitle);
    // Dropping the channel removes its handler.
    ~BrandingChannel() = default;
    BrandingChannel(const BrandingChannel&) = delete;
    BrandingChannel& operator=(const BrandingChannel&) = delete;

    void handleBrandingCall(const engine::MethodCall& call, engine::MethodReply reply);

private:
    TitleSetter setTitle_;
    std::unique_ptr<engine::MethodChannel> channel_;
};

} // namespace corvalin::host
