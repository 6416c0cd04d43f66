#pragma once

// One purchase from the opening of the checkout sheet to its end, with no widgets: the order
// (or subscription) is created as the sheet opens, the user picks a method the service allows,
// the payment is sent (with a card token for cards), a redirect is shown as a QR code or
// opened, the status is polled every 15 seconds, and the sheet closes with a result once the
// payment succeeded. Closing or starting over cancels the pending order on the service.
//
// Each attempt has its own generation: an answer that arrives after a close or a restart
// changes nothing, and the payment completes (and the sheet closes) once.

#include "platform/json.h"
#include "platform/one_shot.h"
#include "platform/timers.h"
#include "shop/card_rules.h"
#include "shop/checkout_options.h"
#include "texts/app_localizations.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::shop {

class CardDetails;
class CardTokenClient;
class CheckoutService;

enum class PaymentState {
    selectMethod,
    processing,
    cardInput,
    qrCode,
    redirecting,
    polling,
    success,
    error
};
// "_PaymentState." followed by the value's name.
std::string paymentStateText(PaymentState state);

// The publishable key as the service sends it (standard Base64 of its UTF-8 text), with the
// provider's key prefix put in front when it lacks it. Throws for text that is not Base64 or
// not UTF-8.
std::string decodePublishableKey(std::string_view encoded);

// What the checkout uses around it; the sheet fills it from the app, tests script it.
struct CheckoutEnvironment {
    std::shared_ptr<CheckoutService> service;
    std::shared_ptr<CardTokenClient> cards;
    platform::Timers* timers = nullptr;
    // The current language table.
    std::function<const texts::AppLocalizations&()> texts;
    // The card provider's token address (none: card payments cannot be made) and the key used
    // when an order carries none.
    std::optional<std::string> cardTokenUrl;
    std::optional<std::string> fallbackPublishableKey;
    // The fixed promotional code accepted beside the 8-character form.
    std::string fixedPromoCode;
    // A phone opens a web redirect in the browser; a desktop shows it as a QR code.
    bool isPhone = false;
    std::function<QCoro::Task<bool>(std::string url)> openExternalUrl;
};

class CheckoutController : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPollInterval{15};
    static constexpr int kPollTurnLimit = 60;

    CheckoutController(CheckoutOptions options, CheckoutEnvironment environment,
                       QObject* parent = nullptr);
    ~CheckoutController() override;

    const CheckoutOptions& options() const { return options_; }

    // --- what the sheet shows ------------------------------------------------------------------
    PaymentState state() const { return state_; }
    const std::optional<std::string>& selectedMethodId() const { return selectedMethodId_; }
    const std::vector<std::string>& orderMethodIds() const { return orderMethodIds_; }
    const std::optional<std::string>& pendingOrderId() const { return pendingOrderId_; }
    const std::optional<std::string>& subscriptionId() const { return subscriptionId_; }
    const std::optional<std::string>& paymentIntentId() const { return paymentIntentId_; }
    const std::optional<std::string>& publishableKey() const { return publishableKey_; }
    std::optional<std::int64_t> paymentId() const { return paymentId_; }
    const std::optional<std::string>& redirectUrl() const { return redirectUrl_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    bool isClosing() const { return isClosing_; }
    int failedCloseCount() const { return failedCloseCount_; }
    bool paymentSettled() const { return paymentSettled_; }
    int statusPollCount() const { return statusPollCount_; }
    int secondsToNextCheck() const { return secondsToNextCheck_; }
    bool hasSelectedMethod() const;
    bool isCreatingOrder() const { return creationRunning_; }

    // --- card form state (the fields' texts stay in the fields) ------------------------------
    CardType detectedCardType() const { return detectedCardType_; }
    bool cardNumberValid() const { return cardNumberValid_; }
    bool expiryValid() const { return expiryValid_; }
    bool cvcValid() const { return cvcValid_; }
    bool cardComplete() const { return cardNumberValid_ && expiryValid_ && cvcValid_; }
    // Each reads only its own field's text; the answer says whether the focus moves on.
    bool onCardNumberChanged(std::string_view numberText, bool hasFocus);
    bool onExpiryChanged(std::string_view expiryText, bool hasFocus, int currentYear,
                         int currentMonth);
    void onCvcChanged(std::string_view cvcText);

    // --- promo state -------------------------------------------------------------------------
    const std::optional<std::string>& appliedPromoCode() const { return appliedPromoCode_; }
    std::optional<int> promoDiscountPercent() const { return promoDiscountPercent_; }
    const std::optional<std::string>& promoErrorText() const { return promoErrorText_; }
    bool promoChecking() const { return promoChecking_; }
    // The cashback the QR body announces: the amount times a discount of 1..99 %.
    std::optional<std::int64_t> cashbackCents() const;

    // --- what the sheet's controls run ---------------------------------------------------------
    // Starts the order (or subscription) creation; the sheet calls it once, when shown.
    void open();
    void selectMethod(std::string id);
    QCoro::Task<> createPayment(std::optional<std::string> token = std::nullopt);
    // The card's data goes to the token request only and is wiped when it ends.
    QCoro::Task<> submitCard(CardDetails card);
    QCoro::Task<> applyPromoCode(std::string fieldText);
    void removePromoCode();
    QCoro::Task<> restartCheckout();
    QCoro::Task<> closeCheckout();
    // The sheet left the screen: later answers change nothing.
    void detach();
    bool attached() const { return attached_; }

    // --- what the sheet hears --------------------------------------------------------------------
    // Close the sheet: with the result after a payment, none otherwise.
    std::function<void(std::optional<Json> result)> onCloseRequested;
    // The service does not offer the method yet (after the sheet was asked to close).
    std::function<void()> onMethodRejected;
    // An error message to show beside the sheet.
    std::function<void(const std::string& text)> onErrorMessage;
    // The promo field should be emptied.
    std::function<void()> onPromoFieldCleared;

signals:
    void changed();

private:
    using Generation = std::uint64_t;

    const texts::AppLocalizations& texts() const { return environment_.texts(); }
    bool current(Generation generation) const;
    void setState(PaymentState state);
    void showCheckoutError(std::string text);

    // The first steps of a creation and of a payment: the waiting state and the service, or
    // none after the error state is shown (no provider, no session).
    // A creation while one is held shows `heldText` instead.
    std::shared_ptr<CheckoutService> beginCreation(bool alreadyHeld, std::string_view heldText);
    // Inside a catch: logs the step's failure and shows its text.
    void creationFailed(Generation generation, const char* step);
    std::shared_ptr<CheckoutService> payingService();
    // A payment the service refused or that failed: the method's "not yet" dialog when the
    // service refused the method itself, else the error state with the matching text.
    void paymentRefused(Generation generation, int code, const std::string& message);
    void paymentFailed(Generation generation, const std::string& error);
    QCoro::Task<> runOrderCreation(Generation generation);
    QCoro::Task<> createOrder(Generation generation);
    QCoro::Task<> createSubscription(Generation generation);
    QCoro::Task<> confirmSubscription(Generation generation, std::optional<std::string> token);
    QCoro::Task<std::optional<std::string>> createCardToken(Generation generation,
                                                            CardDetails card);
    void settleAnswer(Generation generation, const std::string& status);
    void handleRedirect(Generation generation);
    void startPolling(Generation generation);
    void stopPolling();
    void scheduleTick(Generation generation);
    void tick(Generation generation);
    QCoro::Task<> checkStatus(Generation generation);
    void completePayment(Generation generation);
    void showMethodRejected(Generation generation);
    Json checkoutResult() const;

    struct CancelOutcome {
        std::optional<std::string> failureText;
        bool nothingPending = false;
    };
    QCoro::Task<CancelOutcome> cancelPendingOrder();
    QCoro::Task<bool> tryCancelOrder(std::optional<std::string> orderId,
                                     std::optional<std::string>* failureText);
    void resetCheckout();
    void requestClose(std::optional<Json> result);

    CheckoutOptions options_;
    CheckoutEnvironment environment_;
    Generation generation_ = 1;
    bool attached_ = true;
    bool closeRequested_ = false;

    PaymentState state_ = PaymentState::selectMethod;
    std::optional<std::string> selectedMethodId_;
    std::vector<std::string> orderMethodIds_;
    std::optional<std::string> pendingOrderId_;
    std::optional<std::string> subscriptionId_;
    std::optional<std::string> paymentIntentId_;
    std::optional<std::string> publishableKey_;
    std::optional<std::int64_t> paymentId_;
    std::optional<std::string> redirectUrl_;
    std::optional<std::string> errorText_;
    bool creationRunning_ = false;
    std::shared_ptr<platform::OneShot<bool>> creationDone_; // completed when the creation ends
    bool isClosing_ = false;
    int failedCloseCount_ = 0;
    bool paymentSettled_ = false;
    platform::TimerHandle statusPollTimer_;
    platform::TimerHandle closeTimer_;
    int statusPollCount_ = 0;
    int secondsToNextCheck_ = 0;
    std::optional<std::chrono::steady_clock::time_point> nextCheckDeadline_;

    CardType detectedCardType_ = CardType::unknown;
    bool cardNumberValid_ = false;
    bool expiryValid_ = false;
    bool cvcValid_ = false;

    std::optional<std::string> appliedPromoCode_;
    std::optional<int> promoDiscountPercent_;
    std::optional<std::string> promoErrorText_;
    bool promoChecking_ = false;
};

} // namespace corvalin::shop
