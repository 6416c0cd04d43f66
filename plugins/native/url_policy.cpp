#include "url_policy.h"

namespace corvalin::plugins {

std::optional<QUrl> openableUrl(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        if (url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    if (scheme == "mailto" && !url.path().isEmpty())
        return url;
    return std::nullopt;
}

} // namespace corvalin::plugins
