#include "community/notice_rules.h"

#include "api/time_text.h"
#include "backend/preference_keys.h"
#include "community/notice_support_port.h"
#include "community/support_rules.h"
#include "platform/ascii_text.h"

#include <algorithm>

namespace corvalin::community {
namespace {

std::optional<std::string> userKeyText(const Json& user) {
    if (!user.is_object())
        return std::nullopt;
    for (const char* key : {"uuid", "id"}) {
        const auto found = user.find(key);
        if (found == user.end() || found->is_null())
            continue;
        return found->is_string() ? found->get<std::string>() : found->dump();
    }
    return std::nullopt;
}

api::Microseconds createdAt(const Json& notice) {
    const auto found = notice.find("created_at");
    if (found == notice.end() || !found->is_string())
        return api::Microseconds{};
    const auto time = api::tryParseTime(found->get<std::string>());
    return time ? time->wall : api::Microseconds{};
}

} // namespace

std::string noticeBadgeText(std::int64_t count) {
    if (count <= 0)
        return {};
    return count > 99 ? std::string("99+") : std::to_string(count);
}

std::optional<std::string> noticeAccountKey(const NoticeSupportPort* port) {
    if (port == nullptr)
        return std::nullopt;
    try {
        if (std::string key = port->accountKey(); !key.empty())
            return key;
        if (auto key = userKeyText(port->user()); key && !key->empty())
            return key;
    } catch (...) {
    }
    return std::nullopt;
}

std::string noticeSeenIdsKey(const NoticeSupportPort* port) {
    return backend::prefs::noticePopupSeenIdsKey(noticeAccountKey(port));
}

SeenNoticeIds::SeenNoticeIds(std::vector<std::string> ids) {
    for (auto& id : ids)
        add(id);
}

bool SeenNoticeIds::contains(const std::string& id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

void SeenNoticeIds::add(const std::string& id) {
    if (!contains(id))
        ids_.push_back(id);
}

void SeenNoticeIds::trimToCap() {
    if (ids_.size() > kCap)
        ids_.erase(ids_.begin(), ids_.end() - static_cast<std::ptrdiff_t>(kCap));
}

Json unseenNotices(const NoticeSupportPort* port, const SeenNoticeIds& seen) {
    Json result = Json::array();
    if (port == nullptr)
        return result;
    try {
        const Json notices = port->notices();
        if (!notices.is_array())
            return result;
        for (const Json& notice : notices) {
            if (!notice.is_object())
                continue;
            const auto read = notice.find("is_read");
            if (read != notice.end() && read->is_boolean() && read->get<bool>())
                continue;
            const auto id = notice.find("id");
            if (id == notice.end() || !id->is_string() || id->get<std::string>().empty())
                continue;
            if (!seen.contains(id->get<std::string>()))
                result.push_back(notice);
        }
    } catch (...) {
        return Json::array();
    }
    return result;
}

Json newestFirst(const Json& notices) {
    std::vector<Json> sorted(notices.begin(), notices.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Json& a, const Json& b) { return createdAt(a) > createdAt(b); });
    return Json(sorted);
}

bool isValidNoticeTitle(const std::string& title) {
    const std::size_t length = characterCount(platform::trimmed(title));
    return length >= 5 && length <= kNoticeTitleMax;
}

bool isValidNoticeContent(const std::string& content) {
    return characterCount(platform::trimmed(content)) >= 10;
}

} // namespace corvalin::community
