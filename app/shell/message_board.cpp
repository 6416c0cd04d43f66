#include "shell/message_board.h"

namespace corvalin::shell {

std::string_view toText(KwtMessengerType type) {
    switch (type) {
    case KwtMessengerType::success:
        return "KwtMessengerType.success";
    case KwtMessengerType::error:
        return "KwtMessengerType.error";
    case KwtMessengerType::warning:
        return "KwtMessengerType.warning";
    case KwtMessengerType::info:
        return "KwtMessengerType.info";
    }
    return "KwtMessengerType.info";
}

void MessageBoard::show(KwtMessage message, std::function<bool()> mounted) {
    const auto duration = message.duration;
    const bool withAction = message.action.has_value();
    current_ = std::move(message);
    const std::uint64_t shown = ++serial_;
    // The message's own time: it closes unless something replaced it first.
    timers_.schedule(duration, [this, alive = std::weak_ptr<int>(life_), shown] {
        if (!alive.expired() && serial_ == shown && current_)
            hideCurrent();
    });
    if (!withAction)
        scheduleHide(duration, std::move(mounted));
    if (onChanged)
        onChanged();
}

void MessageBoard::scheduleHide(std::chrono::milliseconds delay, std::function<bool()> mounted) {
    timers_.schedule(delay,
                     [this, alive = std::weak_ptr<int>(life_), mounted = std::move(mounted)] {
                         if (!alive.expired() && (!mounted || mounted()) && current_)
                             hideCurrent();
                     });
}

void MessageBoard::hideCurrent() {
    if (!current_)
        return;
    current_.reset();
    if (onChanged)
        onChanged();
}

} // namespace corvalin::shell
