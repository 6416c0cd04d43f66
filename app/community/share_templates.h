#pragma once

// The share links of the messaging and social services: one URL template per service with
// the placeholders "{message}", "{url}" and "{title}", filled with percent-encoded values.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvalin::community {

struct ShareTargetTemplate {
    std::string_view key;         // "whatsapp"
    std::string_view name;        // shown name
    std::string_view urlTemplate; // with the placeholders
    std::string_view errorName;   // named in "Could not open ..."
};

// Every template, in a fixed order: twitter, whatsapp, telegram, wechat, facebook, reddit.
std::span<const ShareTargetTemplate> shareTargetTemplates();
// The template of that key, or none.
std::optional<ShareTargetTemplate> shareTargetTemplate(std::string_view key);

// The template with every placeholder replaced by its value encoded as one URI component.
std::string fillShareTemplate(std::string_view urlTemplate, std::string_view message,
                              std::string_view url, std::string_view title);

// "Join <app name> with my referral code!": the title placeholder's value.
std::string shareTitle(std::string_view appName);

} // namespace corvalin::community
