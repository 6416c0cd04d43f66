#pragma once

// The notice rules that need no window: the badge's count text, the seen-id key per account,
// the unread notices not yet popped up, the composer's length rules and the ordered set of
// seen ids with its cap.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::community {

class NoticeSupportPort;

// The count on the badge: the number up to 99, "99+" from 100; empty at 0 or below.
std::string noticeBadgeText(std::int64_t count);

// The account part of the seen-id key: the provider's account key, else the user map's
// "uuid" or "id" as text; none when neither gives a text.
std::optional<std::string> noticeAccountKey(const NoticeSupportPort* port);
// The preference key of the seen ids: the plain key, or the key, "." and the account key.
std::string noticeSeenIdsKey(const NoticeSupportPort* port);

// Notice ids in the order they were first shown, each once.
class SeenNoticeIds {
public:
    static constexpr std::size_t kCap = 200;

    SeenNoticeIds() = default;
    explicit SeenNoticeIds(std::vector<std::string> ids);

    bool contains(const std::string& id) const;
    void add(const std::string& id);
    // Keeps only the `kCap` most recently added ids, oldest first.
    void trimToCap();
    const std::vector<std::string>& ids() const { return ids_; }
    std::size_t size() const { return ids_.size(); }

private:
    std::vector<std::string> ids_;
};

// In the provider's order: the unread notices with an id that was not shown yet.
Json unseenNotices(const NoticeSupportPort* port, const SeenNoticeIds& seen);
// A copy sorted by "created_at", newest first.
Json newestFirst(const Json& notices);

// The composer's rules on trimmed texts: a title of 5 to 100 characters, a message of at
// least 10 (the service takes at most 5000).
bool isValidNoticeTitle(const std::string& title);
bool isValidNoticeContent(const std::string& content);
inline constexpr std::size_t kNoticeTitleMax = 100;
inline constexpr std::size_t kNoticeContentMax = 5000;

} // namespace corvalin::community
