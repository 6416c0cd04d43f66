#pragma once

// The user's actions on the invitation tab: copy the code or a link, share a link as text,
// share the poster's card as an image and save it to the picture gallery. Each runs to its
// end or stops at its first failure with one message, shown only while the screen is there.

#include "community/ui/share_card.h"
#include "platform/share_facility.h"
#include "platform/timers.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::community {

class ReferralServices;

// Owned by the screen: a running action ends quietly once the screen is gone.
class ReferralActions : public QObject {
public:
    // `screen` shows the messages and owns the actions; the share card set later is the
    // capture boundary (none while the card is not shown).
    ReferralActions(QWidget* screen, ReferralServices* services, platform::Timers& timers);

    void setShareCard(ShareCard* card) { shareCard_ = card; }
    ShareCard* shareCard() const { return shareCard_; }

    void copyCode(const std::string& code);
    void copyLink(const std::string& link);
    QCoro::Task<> shareText(std::string code, std::string link);
    QCoro::Task<> shareQrImage(std::string link, std::string code);
    QCoro::Task<> saveQrImage(std::string code);

    // The share card as PNG bytes at a pixel ratio of 3; none after showing why not.
    std::optional<std::vector<std::uint8_t>> captureShareCard();

    static constexpr double kCapturePixelRatio = 3.0;

private:
    // Opens the system share sheet; a failure is shown with the "Failed to share: " prefix.
    QCoro::Task<> share(platform::ShareRequest request);
    void showError(const std::string& text);
    void showSuccess(const std::string& text);

    QPointer<QWidget> screen_;
    QPointer<ReferralServices> services_;
    QPointer<ShareCard> shareCard_;
    platform::Timers& timers_;
};

} // namespace corvalin::community
