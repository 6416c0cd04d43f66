#include "backend/seed_rules.h"

#include "platform/base64.h"
#include "platform/utf8.h"

#include <QUrl>

#include <algorithm>

namespace corvalin::backend {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::vector<std::string> splitTrimmedLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        const auto line = trimmed(content.substr(start, end - start));
        if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> decodeSeedLabel(std::string_view label) {
    // Labels are standard base64: the URL-safe characters the strict decoder also takes
    // are not part of it.
    if (label.empty() || label.find_first_of("-_") != std::string_view::npos)
        return std::nullopt;
    const auto bytes = platform::decodeBase64Strict(label);
    if (!bytes)
        return std::nullopt;
    return platform::decodeUtf8Strict(*bytes);
}

bool isDnsLabel(std::string_view text) {
    if (text.empty() || text.size() > 63)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

bool isSeedLine(std::string_view line) {
    const auto decoded = decodeSeedLabel(trimmed(line));
    return decoded && isDnsLabel(*decoded);
}

bool looksLikeSeedPool(std::string_view content) {
    const auto lines = splitTrimmedLines(content);
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return isSeedLine(line); });
}

std::optional<std::string> filterEndpointList(std::string_view content) {
    std::vector<std::string> kept;
    for (auto& line : splitTrimmedLines(content)) {
        if (isSeedLine(line))
            kept.push_back(std::move(line));
    }
    std::size_t taken = 0;
    std::size_t bytes = 0;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (taken >= kSeedPoolMaxLines || bytes + it->size() + 1 > kSeedPoolMaxBytes)
            break;
        bytes += it->size() + 1;
        ++taken;
    }
    if (taken == 0)
        return std::nullopt;
    std::string joined;
    for (auto it = kept.end() - static_cast<std::ptrdiff_t>(taken); it != kept.end(); ++it) {
        if (!joined.empty())
            joined += '\n';
        joined += *it;
    }
    return joined;
}

std::optional<std::string> endpointFromSeed(std::string_view label, std::string_view suffix) {
    const auto decoded = decodeSeedLabel(label);
    if (!decoded || !isDnsLabel(*decoded) || suffix.empty())
        return std::nullopt;
    return "https://api." + *decoded + "." + std::string(suffix) + "/v1";
}

ConfiguredEndpoint validateApiEndpoint(const std::optional<std::string>& configured) {
    if (!configured)
        return {};
    const std::string text(trimmed(*configured));
    if (text.empty())
        return {};
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty()) {
        return {std::nullopt, "Rejected malformed Corvalin API endpoint"};
    }
    if (url.scheme() != "https") {
        return {std::nullopt, "Rejected insecure Corvalin API endpoint; HTTPS is required "
                              "outside local debug development"};
    }
    std::string base = text;
    if (endsWith(base, "/"))
        base.pop_back();
    if (!endsWith(base, "/v1"))
        base += "/v1";
    return {base, std::nullopt};
}

bool isKeyReply(int status, const Json& body) {
    if (status != 200 || !body.is_object())
        return false;
    const auto code = body.find("code");
    if (code == body.end() || !code->is_number() || *code != 0)
        return false;
    const auto message = body.find("message");
    if (message == body.end() || message->is_null())
        return false;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        return false;
    const auto id = data->find("id");
    const auto key = data->find("key");
    return id != data->end() && !id->is_null() && key != data->end() && !key->is_null();
}

std::string maskAddressForLog(std::string_view address) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = address.find('.', start);
        parts.push_back(address.substr(start, dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() == 4)
        return std::string(parts[0]) + "." + std::string(parts[1]) + "." + std::string(parts[2]) +
               ".*";
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return "***";
    return std::string(address.substr(0, colon)) + ":*";
}

std::string describeCdnTrace(std::string_view body) {
    std::optional<std::string> ip, loc, colo;
    for (const auto& line : splitTrimmedLines(body)) {
        if (line.starts_with("ip="))
            ip = line.substr(3);
        else if (line.starts_with("loc="))
            loc = line.substr(4);
        else if (line.starts_with("colo="))
            colo = line.substr(5);
    }
    if (loc && colo)
        return *loc + " (" + *colo + ")";
    if (ip)
        return "IP: " + maskAddressForLog(*ip);
    return "OK";
}

std::string proxyMirrorName(std::size_t position, std::string_view base) {
    static const char* const kNames[] = {"ghfast", "gh-proxy", "gh-proxy HK", "gh-proxy CDN",
                                         "gh-proxy EdgeOne"};
    if (position < std::size(kNames))
        return kNames[position];
    const QUrl url(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())));
    return url.host().isEmpty() ? std::string(base) : url.host().toStdString();
}

SeedSourceChoice::Step SeedSourceChoice::finish(std::size_t source,
                                                std::optional<std::string> content) {
    if (decided_ || source >= done_.size())
        return decided_ ? Step::decided : Step::wait;
    done_[source] = true;
    content_[source] = std::move(content);
    return decide();
}

SeedSourceChoice::Step SeedSourceChoice::graceElapsed() {
    if (decided_)
        return Step::decided;
    graceElapsed_ = true;
    return decide();
}

SeedSourceChoice::Step SeedSourceChoice::decide() {
    bool earlierRunning = false;
    for (std::size_t i = 0; i < content_.size(); ++i) {
        if (content_[i]) {
            if (!earlierRunning || graceElapsed_) {
                decided_ = true;
                winner_ = i;
                return Step::decided;
            }
            if (graceStarted_)
                return Step::wait;
            graceStarted_ = true;
            return Step::startGrace;
        }
        if (!done_[i])
            earlierRunning = true;
    }
    if (!earlierRunning) { // every source is done and none holds content
        decided_ = true;
        return Step::decided;
    }
    return Step::wait;
}

bool OrderedChoice::record(std::size_t candidate, bool verified) {
    if (decided_ || candidate >= slots_.size())
        return decided_;
    slots_[candidate] = verified;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i])
            return false; // an earlier candidate is still pending
        if (*slots_[i]) {
            winner_ = i;
            decided_ = true;
            return true;
        }
    }
    decided_ = true; // every candidate failed
    return true;
}

} // namespace corvalin::backend
