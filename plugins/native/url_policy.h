#pragma once

// Which addresses the URL-opening plug-in hands to the desktop: only well-formed http and
// https addresses with a host, and mailto addresses. Anything else (file:, custom schemes
// that start local programs) is refused.

#include <QUrl>

#include <optional>
#include <string>

namespace corvalin::plugins {

// The URL when it may be opened; none otherwise.
std::optional<QUrl> openableUrl(const std::string& text);

} // namespace corvalin::plugins
