#pragma once

// How widget-free flows show a floating message: the UI installs the sink (the window's
// `KwtMessenger`), tests install a recorder. Until a sink is installed a message is only
// logged. A null context asks for the app's root navigator, as the messenger does.

#include "shell/message_board.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

namespace corvalin::shell {

struct UserMessage {
    QObject* context = nullptr;
    std::string text;
    KwtMessengerType type = KwtMessengerType::info;
    std::chrono::milliseconds duration = message_duration::kDefault;
};

using UserMessageSink = std::function<void(const UserMessage& message)>;

// Replaces the process's sink; an empty function restores the logging default.
void setUserMessageSink(UserMessageSink sink);
void showUserMessage(UserMessage message);

inline void showUserError(QObject* context, std::string text) {
    showUserMessage(
        {context, std::move(text), KwtMessengerType::error, message_duration::kDefault});
}
inline void showUserWarning(QObject* context, std::string text,
                            std::chrono::milliseconds duration = message_duration::kDefault) {
    showUserMessage({context, std::move(text), KwtMessengerType::warning, duration});
}

} // namespace corvalin::shell
