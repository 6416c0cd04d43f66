#include "community/rating_state.h"

#include "community/notice_support_port.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/user_messages.h"
#include "texts/app_localizations.h"

namespace corvalin::community {

RatingState::RatingState(NoticeSupportPort* port, const texts::AppLocalizations& texts,
                         QObject* messageContext, QObject* parent)
    : QObject(parent), port_(port), texts_(texts), messageContext_(messageContext) {}

QCoro::Task<> RatingState::loadRating() {
    platform::OwnerGuard guard(this);
    if (!port_) {
        loading_ = false;
        emit changed();
        co_return;
    }
    try {
        std::optional<std::int64_t> stored = co_await guard(port_->loadRating());
        stars_ = stored.value_or(0);
        loading_ = false;
        emit changed();
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        loading_ = false;
        emit changed();
    }
}

void RatingState::failed() {
    submitting_ = false;
    emit changed();
    shell::showUserError(messageContext_.data(), std::string(texts_.failedSubmitRatingTryAgain()));
}

QCoro::Task<> RatingState::submitStars(std::int64_t stars) {
    platform::OwnerGuard guard(this);
    if (submitting_)
        co_return;
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    stars_ = stars;
    submitting_ = true;
    emit changed();
    if (!port_) {
        failed();
        co_return;
    }
    bool accepted = false;
    try {
        accepted = co_await guard(port_->submitRating(stars));
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        failed();
        co_return;
    }
    if (!accepted) {
        failed();
        co_return;
    }
    platform::playHaptic(platform::HapticFeedback::mediumImpact);
    const std::string thanks(texts_.thanksForYourRating());
    QPointer<QObject> context = messageContext_;
    emit closeRequested();
    shell::showUserMessage({context.data(), thanks, shell::KwtMessengerType::success,
                            shell::message_duration::kDefault});
}

} // namespace corvalin::community
