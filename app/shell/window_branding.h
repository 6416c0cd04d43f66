#pragma once

#include <engine/codec.h>

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class BinaryMessenger;
}

namespace corvalin::shell {

// Keeps the host window's title equal to the app name of the current language: after the next
// frame it sends "setTitle" over the branding channel, once per new title; a title that changes
// again before that frame only sends the newest one.
class WindowBranding : public QObject {
    Q_OBJECT

public:
    // Runs a callback once after the next frame (the engine schedules that frame).
    using PostFrame = std::function<void(std::function<void()>)>;
    // Sends the title; `done` gets the host's reply, or is dropped when none comes (the
    // messenger closed), so nothing waits forever.
    using SendTitle =
        std::function<void(std::string title, std::function<void(engine::MethodResult)> done)>;

    WindowBranding(PostFrame postFrame, SendTitle sendTitle, QObject* parent = nullptr);

    // The app name of the current language; called on the first build and on every change.
    void refresh(std::string_view title);

    const std::optional<std::string>& lastTitle() const { return lastTitle_; }

private:
    void send(std::string title);

    PostFrame postFrame_;
    SendTitle sendTitle_;
    std::optional<std::string> lastTitle_;
};

inline constexpr const char* kBrandingChannel = "orvendel/branding";

// "setTitle" on the branding channel of the messenger; the channel lives with `context`.
WindowBranding::SendTitle brandingChannelSender(engine::BinaryMessenger& messenger,
                                                QObject* context);

} // namespace corvalin::shell
