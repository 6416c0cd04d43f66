#pragma once

// The state of the in-app messenger without a widget: which floating message is showing,
// replacing it, closing it after its duration and the delayed hide. The messenger widget
// shows `current()` and animates the change.

#include "platform/timers.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::shell {

enum class KwtMessengerType { success, error, warning, info };

// "KwtMessengerType." and the value's name.
std::string_view toText(KwtMessengerType type);

struct MessageAction {
    std::string label;
    std::function<void()> callback;
};

struct KwtMessage {
    std::string text;
    KwtMessengerType type = KwtMessengerType::info;
    std::chrono::milliseconds duration{1500};
    std::optional<MessageAction> action;
};

namespace message_duration {
inline constexpr std::chrono::milliseconds kDefault{2500};
inline constexpr std::chrono::milliseconds kInfo{1500};
} // namespace message_duration

class MessageBoard {
public:
    explicit MessageBoard(platform::Timers& timers) : timers_(timers) {}

    // Called whenever the current message changes (shown, replaced or hidden).
    std::function<void()> onChanged;

    // Replaces whatever is showing with `message` (the old one goes without waiting for its
    // time) and closes it after its duration. A message without an action also schedules a
    // delayed hide after the same duration that, while `mounted` answers true, hides whatever
    // message is current then (also a newer one).
    void show(KwtMessage message, std::function<bool()> mounted);
    // A hide of whatever is current after `delay`, while `mounted` answers true.
    void scheduleHide(std::chrono::milliseconds delay, std::function<bool()> mounted);
    void hideCurrent();

    const std::optional<KwtMessage>& current() const { return current_; }
    // Grows with every message shown, so a widget can tell a replacement from the same one.
    std::uint64_t serial() const { return serial_; }

private:
    platform::Timers& timers_;
    std::optional<KwtMessage> current_;
    std::uint64_t serial_ = 0;
    // Timers that fire after the board is gone find this expired and do nothing.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace corvalin::shell
