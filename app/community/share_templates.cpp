#include "community/share_templates.h"

#include "backend/path_segment.h"

#include <array>

namespace corvalin::community {
namespace {

// The public share pages of the services (WeChat: its app's own address for moments).
constexpr std::array<ShareTargetTemplate, 6> kTemplates{{
    {"twitter", "X (Twitter)", "https://x.com/intent/tweet?text={message}", "X"},
    {"whatsapp", "WhatsApp", "https://wa.me/?text={message}", "WhatsApp"},
    {"telegram", "Telegram", "https://t.me/share/url?url={url}&text={message}", "Telegram"},
    {"wechat", "WeChat", "weixin://dl/moments?text={message}", "WeChat"},
    {"facebook", "Facebook", "https://www.facebook.com/sharer/sharer.php?u={url}", "Facebook"},
    {"reddit", "Reddit", "https://www.reddit.com/submit?url={url}&title={title}", "Reddit"},
}};

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

} // namespace

std::span<const ShareTargetTemplate> shareTargetTemplates() {
    return kTemplates;
}

std::optional<ShareTargetTemplate> shareTargetTemplate(std::string_view key) {
    for (const ShareTargetTemplate& entry : kTemplates) {
        if (entry.key == key)
            return entry;
    }
    return std::nullopt;
}

std::string fillShareTemplate(std::string_view urlTemplate, std::string_view message,
                              std::string_view url, std::string_view title) {
    // The values are encoded before any is put in, so a value that itself holds a
    // placeholder text is never filled a second time.
    const std::string encodedMessage = backend::encodePathSegment(message);
    const std::string encodedUrl = backend::encodePathSegment(url);
    const std::string encodedTitle = backend::encodePathSegment(title);
    std::string filled(urlTemplate);
    replaceAll(filled, "{message}", encodedMessage);
    replaceAll(filled, "{url}", encodedUrl);
    replaceAll(filled, "{title}", encodedTitle);
    return filled;
}

std::string shareTitle(std::string_view appName) {
    std::string title = "Join ";
    title += appName;
    title += " with my referral code!";
    return title;
}

} // namespace corvalin::community
