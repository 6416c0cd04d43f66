/*
 * Hands each user message to one replaceable function shared by the whole process, or logs just
 * the message's kind for as long as that function is empty.
 */
#include "shell/user_messages.h"

#include "platform/logging.h"

namespace corvalin::shell {
namespace {
UserMessageSink& sink() {
    static UserMessageSink installed;
    return installed;
}
} // namespace

void setUserMessageSink(UserMessageSink newSink) {
    sink() = std::move(newSink);
}

void showUserMessage(UserMessage message) {
    if (sink()) {
        sink()(message);
        return;
    }
    platform::log::warn(platform::log::appRoot(), "No messenger for a message of kind ",
                        toText(message.type));
}

} // namespace corvalin::shell
