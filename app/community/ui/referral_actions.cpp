/*
 * Carries out the copy, share and save actions of the invitation tab and reports how they ended
 * through the two message helpers. The share actions build a request and hand it to one private
 * coroutine, which does the waiting and the error handling. The image actions first turn the card
 * set by setShareCard into PNG bytes, so they depend on that card being on show. The screen,
 * services and card are held as QPointers, because they can be destroyed while a coroutine is
 * suspended; code that resumes passes an OwnerGuard before it touches members.
 */
#include "community/ui/referral_actions.h"

#include "community/referral_links.h"
#include "community/referral_services.h"
#include "community/ui/referral_parts.h"
#include "community/ui/share_card.h"
#include "platform/coroutines.h"
#include "platform/gallery.h"
#include "platform/haptics.h"
#include "platform/share_facility.h"
#include "shell/ui/kwt_messenger.h"
#include "texts/app_localizations.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>

#include <chrono>

namespace corvalin::community {
namespace {

// Texts that are the same in every language.
constexpr const char* kSavedToGallery = "QR code saved to gallery";
constexpr const char* kFailedToShare = "Failed to share: ";
constexpr const char* kFailedToSave = "Failed to save: ";

void putOnClipboard(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(qtext(text));
}

} // namespace

ReferralActions::ReferralActions(QWidget* screen, ReferralServices* services,
                                 platform::Timers& timers)
    : QObject(screen), screen_(screen), services_(services), timers_(timers) {}

void ReferralActions::showError(const std::string& text) {
    if (screen_)
        shell::showErrorMessage(screen_, text);
}

void ReferralActions::showSuccess(const std::string& text) {
    if (screen_)
        shell::showSuccessMessage(screen_, text);
}

void ReferralActions::copyCode(const std::string& code) {
    putOnClipboard(code);
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (screen_)
        showSuccess(std::string(referralTexts(screen_).codeCopied()));
}

void ReferralActions::copyLink(const std::string& link) {
    putOnClipboard(link);
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (screen_)
        showSuccess(std::string(referralTexts(screen_).linkCopied()));
}

std::optional<std::vector<std::uint8_t>> ReferralActions::captureShareCard() {
    if (!screen_)
        return std::nullopt;
    const auto& texts = referralTexts(screen_);
    // Besides a missing card, this refuses one that is not visible, which includes a card whose
    // tab page is hidden, and one that has not been given a width. The QPointer is null once a
    // rebuild has deleted the card.
    if (!shareCard_ || !shareCard_->isVisible() || shareCard_->width() <= 0) {
        showError(std::string(texts.unableToCaptureQrCode()));
        return std::nullopt;
    }
    const QImage image = shareCard_->renderImage(kCapturePixelRatio);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The three tests catch a card that painted to nothing, an encoder failure and an encoder that
    // wrote no bytes. The caller gets nullopt after the message is shown, so it must stop without
    // a message of its own.
    if (image.isNull() || !image.save(&buffer, "PNG") || bytes.isEmpty()) {
        showError(std::string(texts.failedToGenerateImage()));
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Each action records a failure inside its try block and shows it only after the guard has
// found the actions (and so the screen) still there.
QCoro::Task<> ReferralActions::share(platform::ShareRequest request) {
    if (!services_)
        co_return;
    platform::OwnerGuard guard(this);
    std::optional<std::string> failure;
    try {
        auto shared = services_->shareFacility().share(std::move(request));
        co_await std::move(shared); // its result is not looked at
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A co_await cannot stand in a catch block, so the failure text waits in a local until the
    // guard has been passed.
    co_await guard;
    if (failure)
        showError(kFailedToShare + *failure);
}

QCoro::Task<> ReferralActions::shareText(std::string code, std::string link) {
    if (!screen_)
        co_return;
    platform::ShareRequest request{
        referralShareText(referralTexts(screen_), code, link), std::nullopt, {}};
    auto shared = share(std::move(request));
    co_await std::move(shared);
}

QCoro::Task<> ReferralActions::shareQrImage(std::string link, std::string code) {
    auto png = captureShareCard();
    if (!png)
        co_return;
    // The bytes are moved out of the optional, so png must not be read after this line.
    platform::ShareRequest request{link, std::move(*png), referralImageFileName(code)};
    auto shared = share(std::move(request));
    co_await std::move(shared);
}

QCoro::Task<> ReferralActions::saveQrImage(std::string code) {
    if (!screen_ || !services_)
        co_return;
    platform::OwnerGuard guard(this);
    // This local pointer lives in the coroutine frame, so it can be tested after a wait without
    // reading a member of an object that may be gone.
    QPointer<ReferralServices> services = services_;
    std::optional<std::string> failure;
    bool access = false;
    try {
        auto hasAccess = services->gallery().hasAccess();
        access = co_await std::move(hasAccess);
        // The permission prompt is raised only when access is not there yet. The services are
        // tested again because the first wait may have outlived them.
        if (!access && services) {
            auto request = services->gallery().requestAccess();
            access = co_await std::move(request);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await guard;
    // A thrown error leaves access false too, so the failure is tested first; otherwise it would
    // be reported as a denied permission.
    if (!failure && !access) {
        showError(std::string(referralTexts(screen_).permissionDeniedToSaveImages()));
        co_return;
    }
    if (!failure) {
        // The card is captured after the permission wait, so the saved picture shows its state at
        // that moment. If the capture fails it has already shown its message, hence the plain
        // return.
        auto png = captureShareCard();
        if (!png || !services)
            co_return;
        // Wall-clock milliseconds since the epoch go into the gallery name together with the code.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             timers_.wallNow().time_since_epoch())
                             .count();
        try {
            auto save = services->gallery().saveImage(std::move(*png), "Corvalin",
                                                      referralGalleryName(code, now));
            co_await std::move(save);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        co_await guard;
    }
    if (failure)
        showError(kFailedToSave + *failure);
    else
        showSuccess(kSavedToGallery);
}

} // namespace corvalin::community
