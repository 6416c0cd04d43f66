#include "community/notice_popup.h"

#include "community/notice_support_port.h"
#include "platform/coroutines.h"
#include "platform/preferences_store.h"

namespace corvalin::community {

NoticePopupShared& NoticePopupShared::instance() {
    static NoticePopupShared shared;
    return shared;
}

platform::PreferencesStore* NoticePopupShared::preferences() {
    if (!preferencesSet_) {
        preferencesSet_ = true;
        try {
            preferences_ = &platform::PreferencesStore::shared();
        } catch (...) {
            preferences_ = nullptr;
        }
    }
    return preferences_;
}

void NoticePopupShared::reset() {
    lastRefreshAt.reset();
    isShowing = false;
    lastReloadedCount.reset();
    memorySeenIds.clear();
}

namespace {

std::shared_ptr<SeenNoticeIds> memorySet(const std::string& key) {
    auto& slot = NoticePopupShared::instance().memorySeenIds[key];
    if (!slot)
        slot = std::make_shared<SeenNoticeIds>();
    return slot;
}

} // namespace

std::shared_ptr<SeenNoticeIds> loadSeenNoticeIds(const std::string& key) {
    auto& shared = NoticePopupShared::instance();
    // A set that already lives in memory for this key stays the one in use.
    if (const auto held = shared.memorySeenIds.find(key); held != shared.memorySeenIds.end())
        return held->second;
    platform::PreferencesStore* store = shared.preferences();
    if (store == nullptr)
        return memorySet(key);
    if (!store->contains(key))
        return std::make_shared<SeenNoticeIds>();
    if (auto list = store->getStringList(key))
        return std::make_shared<SeenNoticeIds>(std::move(*list));
    return memorySet(key);
}

void saveSeenNoticeIds(const std::string& key, SeenNoticeIds& seen) {
    seen.trimToCap();
    auto& shared = NoticePopupShared::instance();
    platform::PreferencesStore* store = shared.preferences();
    std::optional<std::string> failure = std::string("no preferences store");
    if (store != nullptr) {
        try {
            failure = store->setStringList(key, seen.ids());
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (failure) {
        auto& slot = shared.memorySeenIds[key];
        if (slot.get() != &seen)
            slot = std::make_shared<SeenNoticeIds>(seen);
    }
}

bool refreshNoticeCount(NoticeSupportPort* port, platform::Timers& timers) {
    try {
        if (port == nullptr || !port->isAuthenticated())
            return false;
        auto& shared = NoticePopupShared::instance();
        const auto now = timers.monotonicNow();
        if (shared.lastRefreshAt &&
            now - *shared.lastRefreshAt < NoticePopupShared::kRefreshSpacing)
            return false;
        shared.lastRefreshAt = now;
        platform::launch(port, port->loadUnreadNoticeCount());
        return true;
    } catch (...) {
        return false;
    }
}

void refreshNoticeCountAfterFirstFrame(NoticeSupportPort* port, platform::Timers& timers) {
    try {
        if (port == nullptr || !port->isAuthenticated())
            return;
        platform::launch(port, port->loadUnreadNoticeCount());
        NoticePopupShared::instance().lastRefreshAt = timers.monotonicNow();
    } catch (...) {
    }
}

QCoro::Task<bool> showUnseenNotices(QPointer<QObject> context, QPointer<NoticeSupportPort> port,
                                    NoticeDialogOpener openDialog) {
    auto& shared = NoticePopupShared::instance();
    if (shared.isShowing || context.isNull())
        co_return false;
    bool signedIn = false;
    std::int64_t count = 0;
    try {
        if (port) {
            signedIn = port->isAuthenticated();
            count = port->unreadNoticeCount();
        }
    } catch (...) {
        count = 0;
    }
    if (!signedIn || count <= 0)
        co_return false;
    shared.isShowing = true;
    try {
        const std::string key = noticeSeenIdsKey(port.data());
        std::shared_ptr<SeenNoticeIds> seen = loadSeenNoticeIds(key);
        Json candidates = unseenNotices(port.data(), *seen);
        if (candidates.empty() && shared.lastReloadedCount != count) {
            bool reloaded = false;
            try {
                if (port) {
                    auto reload = port->loadNotices();
                    reloaded = co_await std::move(reload);
                }
            } catch (...) {
                reloaded = false;
            }
            if (reloaded)
                shared.lastReloadedCount = count;
            candidates = unseenNotices(port.data(), *seen);
        }
        if (candidates.empty() || context.isNull()) {
            shared.isShowing = false;
            co_return false;
        }
        const Json sorted = newestFirst(candidates);
        const auto moreCount = static_cast<std::int64_t>(candidates.size()) - 1;
        for (const Json& notice : candidates)
            seen->add(notice.at("id").get<std::string>());
        std::shared_ptr<platform::OneShot<bool>> closed = openDialog(sorted.at(0), moreCount);
        saveSeenNoticeIds(key, *seen);
        if (closed) {
            auto shot = closed;
            co_await shot->wait();
        }
    } catch (...) {
        shared.isShowing = false;
        throw;
    }
    shared.isShowing = false;
    co_return true;
}

} // namespace corvalin::community
