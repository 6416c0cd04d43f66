#include "connection/config/rule_set_files.h"

#include "platform/utf8.h"

#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalin::connection {

namespace {

constexpr std::string_view kExtension = ".srs";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

// C0 controls, DEL, and the C1 controls (U+0080..U+009F, two bytes in UTF-8).
bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> ruleSetFileName(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto url = entry.find("url");
    if (url == entry.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        return std::nullopt;
    const QUrl parsed(QString::fromStdString(url->get<std::string>()), QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    // Split the encoded path, so that an encoded "/" stays inside its segment and is refused.
    const std::string path = parsed.path(QUrl::FullyEncoded).toStdString();
    if (path.empty())
        return std::nullopt;
    const auto cut = path.rfind('/');
    const std::string_view last =
        cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
    auto name = percentDecode(last);
    if (!name || !name->ends_with(kExtension))
        return std::nullopt;
    if (name->find_first_of("/\\") != std::string::npos || name->find("..") != std::string::npos ||
        holdsControlCharacter(*name) || !platform::isValidUtf8(*name)) {
        return std::nullopt;
    }
    return name;
}

bool isBinaryRuleSet(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 3) == "SRS";
}

bool isUsableRuleSetFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    char head[4];
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    return got > 0 && isBinaryRuleSet(std::string_view(head, static_cast<std::size_t>(got)));
}

std::string configRuleSetPath(const std::string& fileName) {
    return "rules/" + fileName;
}

void RuleSetUrlMap::set(const std::string& name, const std::string& url) {
    for (auto& [existing, existingUrl] : entries_) {
        if (existing == name) {
            existingUrl = url;
            return;
        }
    }
    entries_.emplace_back(name, url);
}

Json RuleSetUrlMap::toJson() const {
    Json json = Json::object();
    for (const auto& [name, url] : entries_)
        json[name] = url;
    return json;
}

std::optional<RuleSetUrlMap> RuleSetUrlMap::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    RuleSetUrlMap map;
    for (const auto& [name, url] : json.items()) {
        if (!name.empty() && url.is_string() && !url.get_ref<const std::string&>().empty())
            map.set(name, url.get<std::string>());
    }
    return map;
}

RuleSetUrlMap collectRuleSetUrls(const Json& document) {
    RuleSetUrlMap map;
    const auto route = document.find("route");
    if (route == document.end() || !route->is_object())
        return map;
    const auto ruleSets = route->find("rule_set");
    if (ruleSets == route->end() || !ruleSets->is_array())
        return map;
    for (const Json& entry : *ruleSets) {
        if (const auto name = ruleSetFileName(entry))
            map.set(*name, entry.at("url").get<std::string>());
    }
    return map;
}

} // namespace corvalin::connection
