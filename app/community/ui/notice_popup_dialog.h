#pragma once

// The notice pop-up ("notice-popup-dialog"): a header with a close icon
// ("notice-popup-close-icon"), the notices given ("notice-popup-list", each
// "notice-popup-item-<id>"), the number of further unread ones ("notice-popup-more-unread")
// and the actions "notice-popup-view-all" and "notice-popup-close-button".

#include "platform/json.h"
#include "platform/one_shot.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvalin::community {

class NoticePopupDialog : public QWidget {
public:
    // `onOpenAll` runs after "View all" has closed the dialog.
    NoticePopupDialog(const Json& notices, std::int64_t moreCount, std::function<void()> onOpenAll,
                      QWidget* parent = nullptr);
};

// Opens the pop-up over the window of `context`; the shot completes when it closes.
std::shared_ptr<platform::OneShot<bool>> openNoticePopup(QWidget* context, const Json& notices,
                                                         std::int64_t moreCount,
                                                         std::function<void()> onOpenAll);

} // namespace corvalin::community
