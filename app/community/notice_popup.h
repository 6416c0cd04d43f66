#pragma once

// The notice pop-up's check and the badge's throttled count refresh, with the state they
// share across every badge for the whole run: when the last count request started, whether a
// pop-up check or dialog is under way, the count the notice list was last reloaded for, and
// the seen ids kept in memory when the preferences store fails.

#include "community/notice_rules.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::platform {
class PreferencesStore;
}

namespace corvalin::community {

class NoticeSupportPort;

class NoticePopupShared {
public:
    static constexpr std::chrono::seconds kRefreshSpacing{60};

    static NoticePopupShared& instance();

    // The store the seen ids go to (none: memory only); the user's shared store unless set.
    void setPreferences(platform::PreferencesStore* store) {
        preferences_ = store;
        preferencesSet_ = true;
    }
    void useSharedPreferences() { preferencesSet_ = false; }
    platform::PreferencesStore* preferences();
    // Forgets everything, as at the start of a run (tests).
    void reset();

    std::optional<std::chrono::steady_clock::time_point> lastRefreshAt;
    bool isShowing = false;
    std::optional<std::int64_t> lastReloadedCount;
    std::map<std::string, std::shared_ptr<SeenNoticeIds>> memorySeenIds;

private:
    platform::PreferencesStore* preferences_ = nullptr;
    bool preferencesSet_ = false;
};

// The seen ids under `key`: the stored list, or the set kept in memory for that key when the
// store fails or holds something else there (made empty at first use; later additions to it
// stay in memory).
std::shared_ptr<SeenNoticeIds> loadSeenNoticeIds(const std::string& key);
// Trims the set to its cap in place and writes it; a failed write keeps a copy in memory.
void saveSeenNoticeIds(const std::string& key, SeenNoticeIds& seen);

// The throttled count request: false without a signed-in port or within 60 seconds of the
// last request of any badge; otherwise starts the request and answers true.
bool refreshNoticeCount(NoticeSupportPort* port, platform::Timers& timers);
// The request after a badge's first frame, which the 60-second rule does not hold back.
void refreshNoticeCountAfterFirstFrame(NoticeSupportPort* port, platform::Timers& timers);

// Opens the pop-up dialog with the newest unseen notice and the number of further ones;
// answers the shot completed when the dialog closes, or none when it could not open.
using NoticeDialogOpener = std::function<std::shared_ptr<platform::OneShot<bool>>(
    const Json& newest, std::int64_t moreCount)>;

// The pop-up check: true when a dialog was shown. `context` is the badge; the check ends
// without a dialog when it is gone.
QCoro::Task<bool> showUnseenNotices(QPointer<QObject> context, QPointer<NoticeSupportPort> port,
                                    NoticeDialogOpener openDialog);

} // namespace corvalin::community
