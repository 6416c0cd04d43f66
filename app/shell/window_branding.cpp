#include "shell/window_branding.h"

#include "platform/logging.h"

#include <engine/channels.h>

#include <QPointer>

#include <memory>

namespace corvalin::shell {

WindowBranding::WindowBranding(PostFrame postFrame, SendTitle sendTitle, QObject* parent)
    : QObject(parent), postFrame_(std::move(postFrame)), sendTitle_(std::move(sendTitle)) {}

void WindowBranding::refresh(std::string_view title) {
    if (lastTitle_ && *lastTitle_ == title) {
        return;
    }
    lastTitle_ = std::string(title);
    if (!postFrame_) {
        return;
    }
    postFrame_([self = QPointer<WindowBranding>(this), wanted = *lastTitle_] {
        // Gone, or a newer title came in before this frame: that one sends instead.
        if (!self || self->lastTitle_ != wanted) {
            return;
        }
        self->send(wanted);
    });
}

void WindowBranding::send(std::string title) {
    if (!sendTitle_) {
        return;
    }
    sendTitle_(std::move(title), [](engine::MethodResult result) {
        // A host without a handler for the channel answers "not implemented": nothing to do.
        // Any other failure is logged and the app goes on.
        if (result.isError()) {
            platform::log::warn(platform::log::windowBranding(),
                                "setTitle failed: ", result.errorInfo().code, " ",
                                result.errorInfo().message);
        }
    });
}

WindowBranding::SendTitle brandingChannelSender(engine::BinaryMessenger& messenger,
                                                QObject* context) {
    auto channel = std::make_shared<engine::MethodChannel>(messenger, kBrandingChannel, context);
    return [channel](std::string title, std::function<void(engine::MethodResult)> done) {
        channel->invokeMethod("setTitle", engine::Value(std::move(title)), std::move(done));
    };
}

} // namespace corvalin::shell
