#include "shop/checkout_controller.h"

#include "backend/api_result.h"
#include "platform/base64.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "platform/one_shot.h"
#include "platform/utf8.h"
#include "shop/card_token_client.h"
#include "shop/checkout_errors.h"
#include "shop/checkout_service.h"
#include "shop/product_helper.h"
#include "shop/promo_rules.h"

#include <QPointer>
#include <QUrl>
#include <corvalin/outside_text.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>

namespace corvalin::shop {

namespace {

// The fixed beginning of the card provider's publishable keys.
constexpr std::string_view kPublishableKeyPrefix = "pk_";
constexpr const char* kCancelFailedText =
    "Could not cancel the pending order on the server. Please try again.";

template <typename... Parts> void logPayment(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    qCInfo(platform::log::payment(), "%s",
           outside::escapeControlCharacters(line.str()).c_str()); // answers are outside text
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

std::string orNull(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "null";
}

// A member as text: texts as they are, numbers in digits, anything else empty.
std::string textOf(const Json& data, const char* key) {
    if (!data.is_object() || !data.contains(key))
        return {};
    const Json& value = data.at(key);
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number())
        return value.dump();
    return {};
}

bool isDeclined(const std::string& status) {
    return status == "failed" || status == "canceled" || status == "cancelled";
}

} // namespace

std::string paymentStateText(PaymentState state) {
    static constexpr std::array<std::string_view, 8> names = {
        "selectMethod", "processing", "cardInput", "qrCode",
        "redirecting",  "polling",    "success",   "error"};
    return "_PaymentState." + std::string(names[static_cast<std::size_t>(state)]);
}

std::string decodePublishableKey(std::string_view encoded) {
    const auto bytes = platform::decodeBase64Strict(encoded);
    if (!bytes)
        throw std::runtime_error("FormatException: Invalid publishable key encoding");
    auto text = platform::decodeUtf8Strict(*bytes);
    if (!text)
        throw std::runtime_error("FormatException: Invalid UTF-8 in publishable key");
    if (text->rfind(kPublishableKeyPrefix, 0) != 0)
        return std::string(kPublishableKeyPrefix) + *text;
    return *text;
}

CheckoutController::CheckoutController(CheckoutOptions options, CheckoutEnvironment environment,
                                       QObject* parent)
    : QObject(parent), options_(std::move(options)), environment_(std::move(environment)) {
    if (environment_.timers == nullptr)
        environment_.timers = &platform::systemTimers();
}

CheckoutController::~CheckoutController() {
    statusPollTimer_.cancel();
    closeTimer_.cancel();
}

bool CheckoutController::current(Generation generation) const {
    return attached_ && generation == generation_;
}

void CheckoutController::setState(PaymentState state) {
    state_ = state;
    emit changed();
}

void CheckoutController::showCheckoutError(std::string text) {
    errorText_ = std::move(text);
    setState(PaymentState::error);
}

bool CheckoutController::hasSelectedMethod() const {
    return selectedMethodId_ && !selectedMethodId_->empty();
}

void CheckoutController::selectMethod(std::string id) {
    selectedMethodId_ = std::move(id);
    emit changed();
}

std::optional<std::int64_t> CheckoutController::cashbackCents() const {
    if (!appliedPromoCode_ || !promoDiscountPercent_)
        return std::nullopt;
    const int discount = *promoDiscountPercent_;
    if (discount < 1 || discount > 99)
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(options_.amount * discount / 100.0));
}

void CheckoutController::detach() {
    attached_ = false;
    ++generation_;
    statusPollTimer_.cancel();
    closeTimer_.cancel();
    nextCheckDeadline_.reset();
}

void CheckoutController::requestClose(std::optional<Json> result) {
    if (closeRequested_ || !attached_)
        return;
    closeRequested_ = true;
    if (onCloseRequested)
        onCloseRequested(std::move(result));
}

// --- opening ----------------------------------------------------------------------------------

void CheckoutController::open() {
    platform::launch(this, runOrderCreation(generation_));
}

QCoro::Task<> CheckoutController::runOrderCreation(Generation generation) {
    platform::OwnerGuard guard(this);
    creationRunning_ = true;
    auto done = std::make_shared<platform::OneShot<bool>>();
    creationDone_ = done;
    try {
        auto creation =
            options_.isSubscription ? createSubscription(generation) : createOrder(generation);
        co_await guard(std::move(creation));
    } catch (const platform::OwnerGone&) {
        done->complete(true);
        throw;
    } catch (...) {
        // Each creation step turns its own failures into the error state.
    }
    done->complete(true);
    if (creationDone_ == done) {
        creationRunning_ = false;
        creationDone_.reset();
    }
}

std::shared_ptr<CheckoutService> CheckoutController::beginCreation(bool alreadyHeld,
                                                                   std::string_view heldText) {
    if (alreadyHeld) {
        showCheckoutError(std::string(heldText));
        return nullptr;
    }
    paymentSettled_ = false;
    setState(PaymentState::processing);
    auto service = environment_.service;
    if (!service || !service->available()) {
        showCheckoutError(std::string(texts().unableToConnectToServer()));
        return nullptr;
    }
    if (!service->authToken()) {
        showCheckoutError(std::string(texts().loginFirstPurchasePackages()));
        return nullptr;
    }
    return service;
}

std::shared_ptr<CheckoutService> CheckoutController::payingService() {
    setState(PaymentState::processing);
    auto service = environment_.service;
    if (!service || !service->available() || !service->authToken()) {
        showCheckoutError(std::string(texts().sessionExpired()));
        return nullptr;
    }
    return service;
}

void CheckoutController::paymentRefused(Generation generation, int code,
                                        const std::string& message) {
    if (isPaymentMethodRejected(message))
        showMethodRejected(generation);
    else
        showCheckoutError(checkoutErrorText(texts(), code, message));
}

void CheckoutController::creationFailed(Generation generation, const char* step) {
    const std::string error = backend::errorText(std::current_exception());
    logPayment(step, " error: ", error);
    if (current(generation))
        showCheckoutError(exceptionErrorText(texts(), error));
}

void CheckoutController::paymentFailed(Generation generation, const std::string& error) {
    if (!current(generation))
        return;
    if (isPaymentMethodRejected(error))
        showMethodRejected(generation);
    else
        showCheckoutError(exceptionErrorText(texts(), error));
}

QCoro::Task<> CheckoutController::createOrder(Generation generation) {
    platform::OwnerGuard guard(this);
    auto service =
        beginCreation(pendingOrderId_.has_value(), texts().pendingOrderMustCancelledBefore());
    if (!service)
        co_return;
    const std::string productId =
        valueText(options_.product.is_object() ? options_.product.value("id", Json()) : Json());
    try {
        logPayment("createOrder: productId=", productId, ", quantity=", options_.quantity);
        auto request = service->createOrder(productId, options_.quantity);
        const auto answer = co_await guard(std::move(request));
        logPayment("createOrder response: success=", flag(answer.code == 0),
                   ", orderId=", answer.data ? answer.data->id : std::string("null"));
        if (!current(generation)) {
            // A close waits for this creation: it must still find the order to cancel it.
            if (answer.code == 0 && answer.data && !answer.data->id.empty() && !pendingOrderId_)
                pendingOrderId_ = answer.data->id;
            co_return;
        }
        if (answer.code != 0 || !answer.data) {
            showCheckoutError(checkoutErrorText(texts(), answer.code, answer.message));
            co_return;
        }
        pendingOrderId_ = answer.data->id;
        orderMethodIds_ = answer.data->paymentMethods;
        if (answer.data->pk)
            publishableKey_ = decodePublishableKey(*answer.data->pk);
        setState(PaymentState::selectMethod);
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        creationFailed(generation, "createOrder");
    }
}

QCoro::Task<> CheckoutController::createSubscription(Generation generation) {
    platform::OwnerGuard guard(this);
    auto service =
        beginCreation(subscriptionId_.has_value(), texts().subscriptionAlreadyProgress());
    if (!service)
        co_return;
    const std::string plan = options_.planName.value_or(
        valueText(options_.product.is_object() ? options_.product.value("name", Json()) : Json()));
    try {
        logPayment("createSubscription: plan=", plan);
        auto request = service->createSubscription(plan);
        const auto answer = co_await guard(std::move(request));
        const Json data = answer.data.value_or(Json());
        logPayment("createSubscription response: success=", flag(answer.code == 0),
                   ", status=", textOf(data, "status"));
        if (!current(generation))
            co_return;
        if (answer.code != 0 || !answer.data) {
            showCheckoutError(checkoutErrorText(texts(), answer.code, answer.message));
            co_return;
        }
        subscriptionId_ = textOf(data, "subscription_id");
        paymentIntentId_ = textOf(data, "payment_intent_id");
        const std::string pk = textOf(data, "pk");
        if (!pk.empty())
            publishableKey_ = decodePublishableKey(pk);
        orderMethodIds_.assign(1, std::string("card"));
        setState(PaymentState::selectMethod);
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        creationFailed(generation, "createSubscription");
    }
}

// --- paying -------------------------------------------------------------------------------------

QCoro::Task<> CheckoutController::createPayment(std::optional<std::string> token) {
    platform::OwnerGuard guard(this);
    const Generation generation = generation_;
    if (!selectedMethodId_)
        co_return;
    const std::optional<std::string>& target =
        options_.isSubscription ? subscriptionId_ : pendingOrderId_;
    if (!target)
        co_return;
    const std::string method = *selectedMethodId_;
    const bool fullDiscount = promoDiscountPercent_ == 100;
    if (method == "card" && !token && !fullDiscount) {
        setState(PaymentState::cardInput);
        co_return;
    }
    if (options_.isSubscription) {
        auto confirming = confirmSubscription(generation, std::move(token));
        co_await guard(std::move(confirming));
        co_return;
    }
    auto service = payingService();
    if (!service)
        co_return;
    const std::string orderId = *pendingOrderId_;
    const bool hasPromo = appliedPromoCode_.has_value();
    try {
        logPayment("createPayment: orderId=", orderId, ", method=", method,
                   ", hasToken=", flag(token.has_value()), ", hasPromo=", flag(hasPromo));
        auto request = service->createPayment(orderId, method, token, appliedPromoCode_);
        const auto answer = co_await guard(std::move(request));
        const Json data = answer.data.value_or(Json());
        logPayment("createPayment response: success=", flag(answer.code == 0),
                   ", paymentId=", textOf(data, "id"), ", status=", textOf(data, "status"));
        if (!current(generation))
            co_return;
        if (answer.code != 0 || !answer.data) {
            paymentRefused(generation, answer.code, answer.message);
            co_return;
        }
        if (data.contains("id") && data["id"].is_number_integer())
            paymentId_ = data["id"].get<std::int64_t>();
        const std::string status = textOf(data, "status");
        redirectUrl_ = textOf(data, "redirect_url");
        if (data.contains("promo_discount") && data["promo_discount"].is_number_integer())
            promoDiscountPercent_ = data["promo_discount"].get<int>();
        settleAnswer(generation, status);
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        const std::string error = backend::errorText(std::current_exception());
        logPayment("createPayment error: ", error);
        paymentFailed(generation, error);
    }
}

QCoro::Task<> CheckoutController::confirmSubscription(Generation generation,
                                                      std::optional<std::string> token) {
    platform::OwnerGuard guard(this);
    auto service = payingService();
    if (!service)
        co_return;
    const std::string method = selectedMethodId_.value_or("");
    const std::string subscription = subscriptionId_.value_or("");
    try {
        logPayment("confirmSubscription: subscriptionId=", subscription, ", method=", method,
                   ", hasToken=", flag(token.has_value()));
        auto request = service->confirmSubscription(method, paymentIntentId_.value_or(""),
                                                    subscription, token);
        const auto answer = co_await guard(std::move(request));
        const Json data = answer.data.value_or(Json());
        logPayment("confirmSubscription response: success=", flag(answer.code == 0),
                   ", status=", textOf(data, "status"));
        if (!current(generation))
            co_return;
        if (answer.code != 0 || !answer.data) {
            paymentRefused(generation, answer.code, answer.message);
            co_return;
        }
        const std::string status = textOf(data, "status");
        redirectUrl_ = textOf(data, "redirect_url");
        const std::string intent = textOf(data, "payment_intent_id");
        if (!intent.empty())
            paymentIntentId_ = intent;
        settleAnswer(generation, status);
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        const std::string error = backend::errorText(std::current_exception());
        logPayment("confirmSubscription error: ", error);
        paymentFailed(generation, error);
    }
}

void CheckoutController::settleAnswer(Generation generation, const std::string& status) {
    if (status == "succeeded" || status == "completed")
        completePayment(generation);
    else if (redirectUrl_ && !redirectUrl_->empty())
        handleRedirect(generation);
    else
        startPolling(generation);
}

void CheckoutController::showMethodRejected(Generation generation) {
    if (!current(generation))
        return;
    // Like every other way out of the checkout, this one leaves no order pending: the
    // cancellation is tried once, and its failure only leaves the order as it was.
    const std::optional<std::string> order = paymentSettled_ ? std::nullopt : pendingOrderId_;
    if (order) {
        pendingOrderId_.reset();
        platform::launch(this, tryCancelOrder(order, nullptr));
    }
    requestClose(std::nullopt);
    if (onMethodRejected)
        onMethodRejected();
}

void CheckoutController::handleRedirect(Generation generation) {
    const QUrl url(QString::fromStdString(redirectUrl_.value_or("")));
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if ((scheme == "http" || scheme == "https") && environment_.isPhone) {
        setState(PaymentState::redirecting);
        if (redirectUrl_ && environment_.openExternalUrl) {
            auto open = [](std::function<QCoro::Task<bool>(std::string)> opener,
                           std::string target) -> QCoro::Task<> {
                try {
                    auto opening = opener(std::move(target));
                    co_await std::move(opening);
                } catch (...) {
                    logPayment("Failed to launch URL: ",
                               backend::errorText(std::current_exception()));
                }
            };
            platform::launch(this, open(environment_.openExternalUrl, *redirectUrl_));
        }
    } else {
        setState(PaymentState::qrCode);
    }
    startPolling(generation);
}

// --- polling ------------------------------------------------------------------------------------

void CheckoutController::startPolling(Generation generation) {
    statusPollCount_ = 0;
    statusPollTimer_.cancel();
    logPayment("startPolling: paymentId=", orNull(paymentId_), ", interval=", kPollInterval.count(),
               "s");
    nextCheckDeadline_ = environment_.timers->monotonicNow() + kPollInterval;
    secondsToNextCheck_ = static_cast<int>(kPollInterval.count());
    scheduleTick(generation);
    if (state_ != PaymentState::qrCode && state_ != PaymentState::redirecting)
        setState(PaymentState::polling);
    else
        emit changed();
}

void CheckoutController::stopPolling() {
    statusPollTimer_.cancel();
    nextCheckDeadline_.reset();
}

void CheckoutController::scheduleTick(Generation generation) {
    QPointer<CheckoutController> self(this);
    statusPollTimer_ = environment_.timers->schedule(std::chrono::seconds(1), [self, generation] {
        if (self && self->current(generation))
            self->tick(generation);
    });
}

void CheckoutController::tick(Generation generation) {
    if (!nextCheckDeadline_)
        return;
    scheduleTick(generation);
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        *nextCheckDeadline_ - environment_.timers->monotonicNow());
    if (left.count() > 0) {
        if (secondsToNextCheck_ != left.count()) {
            secondsToNextCheck_ = static_cast<int>(left.count());
            emit changed();
        }
        return;
    }
    nextCheckDeadline_ = environment_.timers->monotonicNow() + kPollInterval;
    secondsToNextCheck_ = static_cast<int>(kPollInterval.count());
    emit changed();
    platform::launch(this, checkStatus(generation));
}

QCoro::Task<> CheckoutController::checkStatus(Generation generation) {
    platform::OwnerGuard guard(this);
    const bool subscription = options_.isSubscription;
    if (subscription ? !paymentIntentId_ : !pendingOrderId_)
        co_return;
    ++statusPollCount_;
    if (statusPollCount_ >= kPollTurnLimit) {
        stopPolling();
        showCheckoutError(std::string(texts().paymentVerificationTimedOutCheck()));
        co_return;
    }
    auto service = environment_.service;
    if (!service || !service->authToken())
        co_return;
    if (!subscription && !paymentId_)
        co_return;
    try {
        if (subscription) {
            const std::string intent = *paymentIntentId_;
            logPayment("checkSubscriptionStatus: paymentIntentId=", intent,
                       ", pollCount=", statusPollCount_);
            auto request = service->subscriptionStatus(intent);
            const auto answer = co_await guard(std::move(request));
            if (!current(generation) || answer.code != 0 || !answer.data)
                co_return;
            const std::string status = textOf(*answer.data, "status");
            logPayment("checkSubscriptionStatus response: status=", status);
            if (status == "succeeded" || status == "completed") {
                stopPolling();
                completePayment(generation);
            } else if (isDeclined(status)) {
                stopPolling();
                showCheckoutError(std::string(texts().paymentWasDeclined()));
            }
            co_return;
        }
        const std::int64_t payment = *paymentId_;
        const std::string orderId = pendingOrderId_.value_or("");
        logPayment("checkPaymentStatus: paymentId=", payment, ", pollCount=", statusPollCount_);
        auto request = service->confirmPayment(payment);
        const auto answer = co_await guard(std::move(request));
        if (!current(generation) || answer.code != 0 || !answer.data)
            co_return;
        const std::string status = textOf(*answer.data, "status");
        logPayment("checkPaymentStatus response: status=", status);
        if (status == "succeeded") {
            logPayment("confirmOrder: orderId=", orderId);
            auto confirming = service->confirmOrder(orderId);
            co_await guard(std::move(confirming));
            if (!current(generation))
                co_return;
            stopPolling();
            completePayment(generation);
        } else if (isDeclined(status)) {
            stopPolling();
            showCheckoutError(std::string(texts().paymentWasDeclined()));
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        logPayment("checkPaymentStatus error: ", backend::errorText(std::current_exception()));
    }
}

void CheckoutController::completePayment(Generation generation) {
    // Overlapping status checks may both see the success: the first one completes.
    if (!current(generation) || paymentSettled_)
        return;
    stopPolling();
    paymentSettled_ = true;
    setState(PaymentState::success);
    if (options_.isSubscription && environment_.service && environment_.service->available()) {
        // The service grants the membership a little after the payment: these refreshes run
        // even when the sheet has closed meanwhile.
        for (const auto delay :
             {std::chrono::seconds(3), std::chrono::seconds(6), std::chrono::seconds(10)}) {
            auto keep = environment_.service;
            environment_.timers->schedule(delay, [keep] { keep->refreshMembership(); });
        }
    }
    QPointer<CheckoutController> self(this);
    const Json result = checkoutResult();
    closeTimer_ = environment_.timers->schedule(std::chrono::seconds(1), [self, result] {
        if (self && self->attached_)
            self->requestClose(result);
    });
}

Json CheckoutController::checkoutResult() const {
    Json result = Json::object();
    result["success"] = true;
    if (options_.isSubscription) {
        result["subscription"] = true;
        result["subscription_id"] = subscriptionId_ ? Json(*subscriptionId_) : Json(nullptr);
        return result;
    }
    result["order_id"] = pendingOrderId_ ? Json(*pendingOrderId_) : Json(nullptr);
    result["payment_id"] = paymentId_ ? Json(*paymentId_) : Json(nullptr);
    result["payment_method"] = selectedMethodId_ ? Json(*selectedMethodId_) : Json(nullptr);
    result["cashback_credited"] =
        appliedPromoCode_.has_value() && promoDiscountPercent_.value_or(0) < 100;
    return result;
}

// --- cancelling, closing, starting over ---------------------------------------------------------

QCoro::Task<bool> CheckoutController::tryCancelOrder(std::optional<std::string> orderId,
                                                     std::optional<std::string>* failureText) {
    if (!orderId || orderId->empty())
        co_return true;
    auto service = environment_.service;
    bool cancelled = false;
    try {
        if (!service || !service->available() || !service->authToken())
            throw std::runtime_error("Session expired");
        auto request = service->deleteOrder(*orderId);
        const auto answer = co_await std::move(request);
        cancelled = answer.code == 0;
    } catch (...) {
        cancelled = false;
    }
    if (!cancelled && failureText != nullptr)
        *failureText = kCancelFailedText;
    co_return cancelled;
}

QCoro::Task<CheckoutController::CancelOutcome> CheckoutController::cancelPendingOrder() {
    platform::OwnerGuard guard(this);
    if (paymentSettled_)
        co_return CancelOutcome{std::nullopt, true};
    const std::optional<std::string> remembered = pendingOrderId_;
    std::optional<std::string> failure;
    auto cancelling = tryCancelOrder(remembered, &failure);
    const bool cancelled = co_await guard(std::move(cancelling));
    if (cancelled && pendingOrderId_ == remembered)
        pendingOrderId_.reset();
    co_return CancelOutcome{failure, cancelled};
}

QCoro::Task<> CheckoutController::closeCheckout() {
    platform::OwnerGuard guard(this);
    if (isClosing_ || !attached_)
        co_return;
    isClosing_ = true;
    // Answers of the payment and its checks are void from here on; an order still being
    // created is waited for, so it is cancelled too.
    ++generation_;
    stopPolling();
    emit changed();
    if (creationRunning_ && creationDone_) {
        auto done = creationDone_;
        co_await done->wait();
        co_await guard;
    }
    if (!attached_)
        co_return;
    auto cancelling = cancelPendingOrder();
    const CancelOutcome outcome = co_await guard(std::move(cancelling));
    if (!attached_)
        co_return;
    if (outcome.nothingPending) {
        requestClose(std::nullopt);
        co_return;
    }
    ++failedCloseCount_;
    if (failedCloseCount_ < 2) {
        const std::string text = outcome.failureText.value_or(kCancelFailedText);
        isClosing_ = false;
        showCheckoutError(text);
        if (onErrorMessage)
            onErrorMessage(text);
        co_return;
    }
    // The second refusal: the user leaves; the order stays pending on the service.
    requestClose(std::nullopt);
}

QCoro::Task<> CheckoutController::restartCheckout() {
    platform::OwnerGuard guard(this);
    if (isClosing_ || !attached_)
        co_return;
    const Generation generation = ++generation_;
    stopPolling();
    errorText_.reset();
    setState(PaymentState::processing);
    const std::optional<std::string> order = paymentSettled_ ? std::nullopt : pendingOrderId_;
    std::optional<std::string> failure;
    auto cancelling = tryCancelOrder(order, &failure);
    const bool cancelled = co_await guard(std::move(cancelling));
    if (!current(generation))
        co_return;
    if (cancelled) {
        if (pendingOrderId_ == order)
            pendingOrderId_.reset();
        resetCheckout();
        auto creation = runOrderCreation(generation);
        co_await guard(std::move(creation));
        co_return;
    }
    const std::string text = failure.value_or(kCancelFailedText);
    showCheckoutError(text);
    if (onErrorMessage)
        onErrorMessage(text);
}

void CheckoutController::resetCheckout() {
    selectedMethodId_.reset();
    subscriptionId_.reset();
    paymentIntentId_.reset();
    publishableKey_.reset();
    paymentId_.reset();
    redirectUrl_.reset();
    errorText_.reset();
    appliedPromoCode_.reset();
    promoDiscountPercent_.reset();
    promoErrorText_.reset();
    nextCheckDeadline_.reset();
    orderMethodIds_.clear();
    statusPollCount_ = 0;
    secondsToNextCheck_ = 0;
    failedCloseCount_ = 0;
    paymentSettled_ = false;
    if (onPromoFieldCleared)
        onPromoFieldCleared();
    emit changed();
}

// --- card ---------------------------------------------------------------------------------------

bool CheckoutController::onCardNumberChanged(std::string_view numberText, bool hasFocus) {
    const CardType type = detectCardType(numberText);
    const bool valid = isCardNumberValid(numberText);
    if (type != detectedCardType_ || valid != cardNumberValid_) {
        detectedCardType_ = type;
        cardNumberValid_ = valid;
        emit changed();
    }
    std::size_t digits = 0;
    for (char c : numberText)
        digits += (c >= '0' && c <= '9') ? 1 : 0;
    return digits >= 16 && hasFocus;
}

bool CheckoutController::onExpiryChanged(std::string_view expiryText, bool hasFocus,
                                         int currentYear, int currentMonth) {
    const bool valid = isExpiryValid(expiryText, currentYear, currentMonth);
    if (valid != expiryValid_) {
        expiryValid_ = valid;
        emit changed();
    }
    return expiryText.size() == 5 && hasFocus;
}

void CheckoutController::onCvcChanged(std::string_view cvcText) {
    const bool valid = isCvcValid(cvcText, detectedCardType_);
    if (valid != cvcValid_) {
        cvcValid_ = valid;
        emit changed();
    }
}

QCoro::Task<> CheckoutController::submitCard(CardDetails card) {
    platform::OwnerGuard guard(this);
    if (state_ != PaymentState::cardInput || !cardComplete())
        co_return;
    const Generation generation = generation_;
    setState(PaymentState::processing);
    auto tokenRequest = createCardToken(generation, std::move(card));
    const std::optional<std::string> token = co_await guard(std::move(tokenRequest));
    if (!token || !current(generation))
        co_return;
    auto paying = createPayment(token);
    co_await guard(std::move(paying));
}

QCoro::Task<std::optional<std::string>> CheckoutController::createCardToken(Generation generation,
                                                                            CardDetails card) {
    platform::OwnerGuard guard(this);
    std::optional<std::string> key = publishableKey_;
    if (!key && environment_.fallbackPublishableKey &&
        !environment_.fallbackPublishableKey->empty())
        key = *environment_.fallbackPublishableKey;
    if (!key || !environment_.cardTokenUrl || !environment_.cards) {
        showCheckoutError(std::string(texts().paymentConfigurationError()));
        co_return std::nullopt;
    }
    const auto slashes = std::count(card.expiry().begin(), card.expiry().end(), '/');
    if (slashes != 1) {
        showCheckoutError(std::string(texts().invalidExpiryDate()));
        co_return std::nullopt;
    }
    auto cards = environment_.cards;
    logPayment("createStripeToken: submitting card to Stripe");
    auto request = cards->requestToken(*environment_.cardTokenUrl, *key, std::move(card));
    const CardTokenOutcome outcome = co_await guard(std::move(request));
    if (outcome.status != 0)
        logPayment("createStripeToken response: statusCode=", outcome.status);
    if (!current(generation))
        co_return std::nullopt;
    if (outcome.token)
        co_return outcome.token;
    if (outcome.failure) {
        logPayment("createStripeToken error: ", *outcome.failure);
        showCheckoutError(std::string(texts().failedToProcessCard()) + ": " + *outcome.failure);
        co_return std::nullopt;
    }
    const std::string message =
        outcome.providerMessage.value_or(std::string(texts().failedToProcessCard()));
    logPayment("createStripeToken error: ", message);
    showCheckoutError(message);
    co_return std::nullopt;
}

// --- promo --------------------------------------------------------------------------------------

QCoro::Task<> CheckoutController::applyPromoCode(std::string fieldText) {
    platform::OwnerGuard guard(this);
    const std::string code = normalisedPromoCode(fieldText);
    if (!matchesCouponPattern(code, environment_.fixedPromoCode)) {
        promoErrorText_ = std::string(texts().promoCodeMust8Characters());
        emit changed();
        co_return;
    }
    if (promoChecking_)
        co_return;
    const Generation generation = generation_;
    promoChecking_ = true;
    promoErrorText_.reset();
    emit changed();
    auto service = environment_.service;
    try {
        if (!service || !service->available())
            throw std::runtime_error("Unable to connect to the service");
        auto request = service->checkPromo(code);
        const auto answer = co_await guard(std::move(request));
        if (!attached_)
            co_return;
        if (generation != generation_) {
            // The checkout started over meanwhile and cleared the promo state.
            promoChecking_ = false;
            emit changed();
            co_return;
        }
        if (answer.code != 0 || !answer.data) {
            appliedPromoCode_.reset();
            promoDiscountPercent_.reset();
            promoErrorText_ = shop::promoErrorText(texts(), answer.code, answer.message);
        } else {
            appliedPromoCode_ = code;
            const Json& data = *answer.data;
            promoDiscountPercent_.reset();
            if (data.is_object() && data.contains("discount") &&
                data["discount"].is_number_integer())
                promoDiscountPercent_ = data["discount"].get<int>();
            promoErrorText_.reset();
        }
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
        const std::string error = backend::errorText(std::current_exception());
        if (!attached_)
            co_return;
        if (generation != generation_) {
            promoChecking_ = false;
            emit changed();
            co_return;
        }
        appliedPromoCode_.reset();
        promoDiscountPercent_.reset();
        promoErrorText_ = exceptionErrorText(texts(), error);
    }
    promoChecking_ = false;
    emit changed();
}

void CheckoutController::removePromoCode() {
    appliedPromoCode_.reset();
    promoDiscountPercent_.reset();
    promoErrorText_.reset();
    if (onPromoFieldCleared)
        onPromoFieldCleared();
    emit changed();
}

} // namespace corvalin::shop
