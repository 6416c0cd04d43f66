// The checkout's flow in virtual time against a scripted service: order, payment, QR and
// polling, completion, subscriptions, closing and starting over, refusals and late answers.

#include "captured_log.h"
#include "test_helpers.h"

#include "platform/base64.h"
#include "shop/card_token_client.h"
#include "shop/checkout_controller.h"
#include "shop/checkout_errors.h"
#include "shop/scripted_checkout_service.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::shop;
using namespace corvalin::shop::scripted;
using namespace std::chrono_literals;
using testing_support::drainEvents;

namespace {

// The checkout environment hands this reference to the controller whenever it asks for texts, so
// the table must outlive each checkout; the static guarantees that.
const texts::AppLocalizations& english() {
    static const auto table = texts::AppLocalizations::forTable("en");
    return *table;
}

// Passing a null Json leaves the payment_methods key out altogether, which is a different answer
// from an empty list.
Json orderData(const std::string& id, Json methods) {
    Json order = Json::object();
    order["id"] = id;
    order["product_id"] = "2";
    order["amount"] = 3;
    order["status"] = "pending";
    if (!methods.is_null())
        order["payment_methods"] = std::move(methods);
    // The key travels Base64-encoded, and the controller is expected to expose it decoded. Tests
    // that need a missing or broken key erase or overwrite this entry.
    order["pk"] = platform::encodeBase64(std::string_view("pk_test_standin"));
    return order;
}

// Without a discount the promo_discount key is absent, not null. The default empty redirect stands
// for a payment that sends the buyer nowhere.
Json paymentData(std::int64_t id, const std::string& status, const std::string& redirect = "",
                 std::optional<int> discount = std::nullopt) {
    Json data = Json::object();
    data["id"] = id;
    data["status"] = status;
    data["redirect_url"] = redirect;
    if (discount)
        data["promo_discount"] = *discount;
    return data;
}

Json statusData(const std::string& status) {
    Json data = Json::object();
    data["status"] = status;
    return data;
}

CheckoutOptions oneTimeOptions(std::int64_t quantity = 3) {
    CheckoutOptions options;
    options.product = Json{{"id", "2"}, {"name", "Monthly"}, {"price", 999}};
    // The amount is the price times the quantity, 2997 for three. Since it differs from the
    // quantity, a test can tell which of the two was sent to the service.
    options.amount = 999.0 * double(quantity);
    options.quantity = quantity;
    options.walletBalance = 0;
    return options;
}

CheckoutOptions subscriptionOptions() {
    CheckoutOptions options;
    options.product = Json{{"id", "3"}, {"name", "Quarterly"}, {"price", 2599}};
    options.amount = 2599;
    // This flag moves the checkout to createSubscription and subscriptionStatus in place of the
    // order calls.
    options.isSubscription = true;
    options.planName = "Quarterly";
    return options;
}

// One checkout over the scripted service, with the sheet's close recorded.
struct Checkout {
    // The callbacks capture this, so a Checkout has to stay where it was built. The constructor
    // sends nothing; a test scripts the answers first and then calls open().
    explicit Checkout(CheckoutOptions options, bool phone = false) {
        CheckoutEnvironment environment;
        // The service and the card tokens are shared with the controller, so the test can go on
        // scripting answers and reading recorded calls while the controller uses them, and after
        // it is gone.
        environment.service = service;
        environment.cards = cards;
        environment.timers = &timers;
        environment.texts = []() -> const texts::AppLocalizations& { return english(); };
        environment.cardTokenUrl = "https://cards.example.test/v1/tokens";
        environment.fixedPromoCode = "WELCOME";
        environment.isPhone = phone;
        // The address is taken by value and so lives in the coroutine's own frame. Recording it
        // replaces a real browser launch.
        environment.openExternalUrl = [this](std::string url) -> QCoro::Task<bool> {
            opened.push_back(url);
            co_return true;
        };
        controller =
            std::make_unique<CheckoutController>(std::move(options), std::move(environment));
        // Closing is a request from the controller to the sheet. The handler records it and
        // detaches the controller at once, as a real sheet would, which is what the late-answer
        // tests depend on.
        controller->onCloseRequested = [this](std::optional<Json> result) {
            ++closes;
            closeResult = std::move(result);
            controller->detach(); // the sheet leaves the screen
        };
        controller->onMethodRejected = [this] { ++rejectedDialogs; };
        controller->onErrorMessage = [this](const std::string& text) { messages.push_back(text); };
    }

    // ASSERT_TRUE needs a function that returns void, and its failure leaves just this helper, not
    // the calling test. The drain afterwards lets work run that the finished task has queued.
    void run(QCoro::Task<> task) {
        ASSERT_TRUE(testing_support::runVoidTask(std::move(task)));
        drainEvents();
    }
    // Moving virtual time fires the due timers, but the coroutines they start or resume still need
    // the event loop, hence the drain before a test looks at the state.
    void advance(std::chrono::milliseconds by) {
        timers.advance(by);
        drainEvents();
    }

    std::shared_ptr<ScriptedCheckoutService> service = std::make_shared<ScriptedCheckoutService>();
    std::shared_ptr<ScriptedCardTokens> cards = std::make_shared<ScriptedCardTokens>();
    // The controller holds a raw pointer to these timers. They are declared before it and
    // therefore destroyed after it; swapping the two would leave the pointer dangling during
    // teardown.
    platform::ManualTimers timers;
    std::unique_ptr<CheckoutController> controller;
    int closes = 0;
    int rejectedDialogs = 0;
    // An empty result after a close means the checkout was abandoned; a filled one reports a
    // purchase.
    std::optional<Json> closeResult;
    std::vector<std::string> messages;
    std::vector<std::string> opened;
};

TEST(CheckoutFlow, OneTimePurchaseRunsFromOrderThroughQrAndPollingToItsResult) {
    testing_support::CapturedLog log;
    Checkout c(oneTimeOptions(3));
    // Answers are queued per call name and taken in the order they were scripted, so the three
    // confirmPayment lines are the first, second and third check.
    c.service->script("createOrder", ok(orderData("ord_7", Json::array({"alipay", "card"}))));
    c.service->script("createPayment",
                      ok(paymentData(41, "pending", "https://pay.example.test/alipay/41")));
    c.service->script("confirmPayment", ok(statusData("pending")));
    c.service->script("confirmPayment", ok(statusData("completed")));
    c.service->script("confirmPayment", ok(statusData("succeeded")));

    // open() starts the creation of the order and returns; the answer arrives when the events are
    // drained.
    c.controller->open();
    drainEvents();
    // The count is asserted, not merely expected, because the next check indexes the first call.
    ASSERT_EQ(c.service->callsOf("createOrder").size(), 1u);
    // The quantity travels as the order's amount, never the price.
    EXPECT_EQ(c.service->callsOf("createOrder")[0].args["amount"], 3);
    EXPECT_EQ(c.controller->state(), PaymentState::selectMethod);
    EXPECT_EQ(c.controller->orderMethodIds(), (std::vector<std::string>{"alipay", "card"}));
    EXPECT_EQ(c.controller->publishableKey(), "pk_test_standin");
    EXPECT_FALSE(c.controller->hasSelectedMethod());

    // The method must be chosen before createPayment(), which reads the selection and takes no
    // argument.
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    // A desktop shows the https page as a QR code, and polls.
    EXPECT_EQ(c.controller->state(), PaymentState::qrCode);
    EXPECT_EQ(c.controller->redirectUrl(), "https://pay.example.test/alipay/41");
    EXPECT_TRUE(c.opened.empty());
    EXPECT_EQ(c.controller->secondsToNextCheck(), 15);
    c.advance(1s);
    EXPECT_EQ(c.controller->secondsToNextCheck(), 14);
    // The seconds add up as 1 + 13 + 1: at fourteen nothing may have been sent yet, and the
    // fifteenth triggers the first check and resets the countdown.
    c.advance(13s);
    EXPECT_EQ(c.controller->secondsToNextCheck(), 1);
    EXPECT_TRUE(c.service->callsOf("confirmPayment").empty());
    c.advance(1s); // first check: pending
    ASSERT_EQ(c.service->callsOf("confirmPayment").size(), 1u);
    EXPECT_EQ(c.service->callsOf("confirmPayment")[0].args["id"], 41);
    EXPECT_EQ(c.controller->secondsToNextCheck(), 15);
    EXPECT_EQ(c.controller->state(), PaymentState::qrCode);
    c.advance(15s); // "completed" from the check keeps a one-time payment polling
    EXPECT_EQ(c.controller->state(), PaymentState::qrCode);
    EXPECT_TRUE(c.service->callsOf("confirmOrder").empty());
    c.advance(15s); // succeeded: the order is confirmed, then the payment completes
    ASSERT_EQ(c.service->callsOf("confirmOrder").size(), 1u);
    EXPECT_EQ(c.service->callsOf("confirmOrder")[0].args["id"], "ord_7");
    EXPECT_EQ(c.controller->state(), PaymentState::success);
    // Success is shown for a second before the sheet closes, so at this moment the state has
    // changed but no close has been requested.
    EXPECT_EQ(c.closes, 0);
    c.advance(1s);
    ASSERT_EQ(c.closes, 1);
    ASSERT_TRUE(c.closeResult.has_value());
    EXPECT_EQ(*c.closeResult, (Json{{"success", true},
                                    {"order_id", "ord_7"},
                                    {"payment_id", 41},
                                    {"payment_method", "alipay"},
                                    {"cashback_credited", false}}));
    // No order is left to cancel and no further check runs.
    c.advance(60s);
    // Sixty seconds would hold four more polling turns, so an unchanged count of three shows that
    // the timer was stopped. A deletion here would cancel an order that has been paid.
    EXPECT_TRUE(c.service->callsOf("deleteOrder").empty());
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 3u);
    EXPECT_TRUE(log.contains("[Payment] createOrder: productId=2, quantity=3"));
    EXPECT_TRUE(log.contains("[Payment] createPayment: orderId=ord_7, method=alipay, "
                             "hasToken=false, hasPromo=false"));
    EXPECT_TRUE(log.contains("[Payment] startPolling: paymentId=41, interval=15s"));
    EXPECT_TRUE(log.contains("[Payment] confirmOrder: orderId=ord_7"));
}

TEST(CheckoutFlow, AnswersThatSettleAtOnceOrCarryNoRedirect) {
    struct Case {
        const char* name;
        Json payment;
        bool phone;
        PaymentState expected;
    };
    // What happens next depends on the status, the address and the device together. A phone opens
    // a web page directly, but an address with an app's own scheme is shown as a QR code there
    // too.
    const Case cases[] = {
        {"completed at once", paymentData(5, "completed"), false, PaymentState::success},
        {"no redirect", paymentData(5, "processing"), false, PaymentState::polling},
        {"web page on a phone", paymentData(5, "pending", "https://pay.example.test/x"), true,
         PaymentState::redirecting},
        {"app link on a phone", paymentData(5, "pending", "weixin://wxpay/bizpayurl?pr=1"), true,
         PaymentState::qrCode},
    };
    for (const Case& test : cases) {
        // Each row gets a fresh checkout, so neither scripted answers nor recorded openings carry
        // over to the next.
        Checkout c(oneTimeOptions(), test.phone);
        c.service->script("createOrder", ok(orderData("ord_1", Json::array({"wechat_pay"}))));
        c.service->script("createPayment", ok(test.payment));
        c.controller->open();
        drainEvents();
        c.controller->selectMethod("wechat_pay");
        c.run(c.controller->createPayment());
        EXPECT_EQ(c.controller->state(), test.expected) << test.name;
        EXPECT_EQ(c.opened.size(), test.expected == PaymentState::redirecting ? 1u : 0u)
            << test.name;
    }
}

TEST(CheckoutFlow, SubscriptionPaysByCardAndRefreshesTheMembershipAfterTheSheetClosed) {
    Checkout c(subscriptionOptions());
    // The answer lists no payment methods; for a subscription the controller then offers the card
    // alone.
    Json created = Json::object();
    created["subscription_id"] = "sub_9";
    created["payment_intent_id"] = "pi_1";
    created["pk"] = platform::encodeBase64(std::string_view("test_nokey"));
    created["status"] = "requires_payment_method";
    c.service->script("createSubscription", ok(created));
    // The confirmation answers with an empty redirect, so the flow goes to polling. It also names
    // a new payment intent, pi_2, and the status checks must use that in place of the first one.
    Json confirmed = statusData("processing");
    confirmed["redirect_url"] = "";
    confirmed["payment_intent_id"] = "pi_2";
    c.service->script("confirmSubscription", ok(confirmed));
    c.service->script("subscriptionStatus", ok(statusData("processing")));
    c.service->script("subscriptionStatus", ok(statusData("completed")));

    c.controller->open();
    drainEvents();
    EXPECT_EQ(c.service->callsOf("createSubscription")[0].args["plan_name"], "Quarterly");
    EXPECT_EQ(c.controller->orderMethodIds(), std::vector<std::string>{"card"});
    // A key without the provider's prefix gets it.
    EXPECT_EQ(c.controller->publishableKey(), "pk_test_nokey");
    c.controller->selectMethod("card");
    // With the card selected this call just opens the form. Nothing may reach the service before a
    // token exists.
    c.run(c.controller->createPayment());
    EXPECT_EQ(c.controller->state(), PaymentState::cardInput);
    EXPECT_TRUE(c.service->callsOf("confirmSubscription").empty());

    // The card form: a valid Visa, a future expiry, three digits.
    c.controller->onCardNumberChanged("4242 4242 4242 4242", true);
    c.controller->onExpiryChanged("12/30", true, 2026, 3);
    c.controller->onCvcChanged("123");
    ASSERT_TRUE(c.controller->cardComplete());
    c.run(c.controller->submitCard(CardDetails("4242 4242 4242 4242", "12/30", "123")));
    EXPECT_EQ(c.cards->requests, 1);
    EXPECT_EQ(c.cards->lastKey, "pk_test_nokey");
    ASSERT_EQ(c.service->callsOf("confirmSubscription").size(), 1u);
    // The arguments are copied out, so the checks below do not depend on the service's record of
    // calls.
    const Json args = c.service->callsOf("confirmSubscription")[0].args;
    EXPECT_EQ(args["token"], "tok_visa");
    EXPECT_EQ(args["subscription_id"], "sub_9");
    EXPECT_EQ(args["payment_intent_id"], "pi_1");
    EXPECT_EQ(c.controller->state(), PaymentState::polling);

    // Two polling turns pass: the first answer is "processing" and leaves the state alone, the
    // second settles it.
    c.advance(15s);
    c.advance(15s); // "completed" counts for subscriptions
    ASSERT_EQ(c.service->callsOf("subscriptionStatus").size(), 2u);
    EXPECT_EQ(c.service->callsOf("subscriptionStatus")[0].args["id"], "pi_2");
    EXPECT_EQ(c.controller->state(), PaymentState::success);
    c.advance(1s);
    ASSERT_EQ(c.closes, 1);
    EXPECT_EQ(*c.closeResult,
              (Json{{"success", true}, {"subscription", true}, {"subscription_id", "sub_9"}}));
    // The membership refreshes have to run without the controller. Destroying it before time moves
    // on would expose a timer or coroutine that still reaches into it; the service survives
    // because the test shares ownership.
    c.controller.reset(); // the sheet is gone
    c.advance(10s);
    EXPECT_EQ(c.service->membershipRefreshes, 3);
}

TEST(CheckoutFlow, ClosingWhileTheOrderIsCreatedWaitsForItThenCancelsIt) {
    Checkout c(oneTimeOptions());
    std::shared_ptr<platform::OneShot<bool>> gate;
    // held() keeps the answer back and fills the gate; completing the gate later releases it. This
    // freezes the flow in the middle of a request.
    c.service->script("createOrder", held(ok(orderData("ord_late", Json::array({"card"}))), gate));
    c.controller->open();
    drainEvents();
    EXPECT_TRUE(c.controller->isCreatingOrder());
    // The controller is passed as a parameter, not captured. The lambda is a temporary that is
    // gone after this statement, while parameters are copied into the coroutine's frame and remain
    // usable after it suspends. Running the task with run() would wait for an answer that comes
    // further down.
    auto closing =
        testing_support::startTask([](CheckoutController* controller) -> QCoro::Task<bool> {
            co_await controller->closeCheckout();
            co_return true;
        }(c.controller.get()));
    drainEvents();
    // Until the creation answers there is no order id, so nothing can be deleted yet. Closing has
    // begun but must wait, or the order would be left pending on the server.
    EXPECT_TRUE(c.service->callsOf("deleteOrder").empty());
    EXPECT_TRUE(c.controller->isClosing());
    gate->complete(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return closing->done; }));
    ASSERT_EQ(c.service->callsOf("deleteOrder").size(), 1u);
    EXPECT_EQ(c.service->callsOf("deleteOrder")[0].args["id"], "ord_late");
    EXPECT_EQ(c.closes, 1);
    EXPECT_FALSE(c.closeResult.has_value());
}

TEST(CheckoutFlow, ClosingDuringPaymentCancelsTheOrderAndIgnoresTheLateAnswer) {
    Checkout c(oneTimeOptions());
    std::shared_ptr<platform::OneShot<bool>> gate;
    c.service->script("createOrder", ok(orderData("ord_2", Json::array({"alipay"}))));
    c.service->script("createPayment", held(ok(paymentData(8, "succeeded")), gate));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("alipay");
    // The payment is started without being awaited, because its answer stays behind the gate until
    // after the close.
    auto paying =
        testing_support::startTask([](CheckoutController* controller) -> QCoro::Task<bool> {
            co_await controller->createPayment();
            co_return true;
        }(c.controller.get()));
    drainEvents();
    EXPECT_EQ(c.controller->state(), PaymentState::processing);
    // Unlike a close during order creation, this one need not wait: the order id is already known,
    // so the deletion goes out while the payment is still unanswered.
    c.run(c.controller->closeCheckout());
    EXPECT_EQ(c.service->callsOf("deleteOrder").size(), 1u);
    EXPECT_EQ(c.closes, 1);
    gate->complete(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return paying->done; }));
    // A payment that succeeds closes the sheet after one second, so five seconds are enough for an
    // unwanted second close to show.
    c.advance(5s);
    // The late success changes nothing: no success state, no second close, no result.
    EXPECT_NE(c.controller->state(), PaymentState::success);
    EXPECT_EQ(c.closes, 1);
    EXPECT_FALSE(c.closeResult.has_value());
}

TEST(CheckoutFlow, ALateStatusAnswerAfterCloseIsIgnored) {
    Checkout c(oneTimeOptions());
    std::shared_ptr<platform::OneShot<bool>> gate;
    c.service->script("createOrder", ok(orderData("ord_3", Json::array({"alipay"}))));
    c.service->script("createPayment", ok(paymentData(9, "pending", "https://pay.example.test/9")));
    // The held answer says "succeeded", the one that would do the most if it were still honoured:
    // it would confirm the order and change the state.
    c.service->script("confirmPayment", held(ok(statusData("succeeded")), gate));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    c.advance(15s); // the check is sent and waits
    ASSERT_EQ(c.service->callsOf("confirmPayment").size(), 1u);
    c.run(c.controller->closeCheckout());
    EXPECT_EQ(c.closes, 1);
    gate->complete(true);
    // Releasing the gate resumes a coroutine through the event loop and not through a timer, so
    // events are drained for a while before virtual time moves on.
    drainEvents(20ms);
    // Two more polling intervals pass, and the count below stays at one because closing ended the
    // polling.
    c.advance(30s);
    EXPECT_TRUE(c.service->callsOf("confirmOrder").empty());
    EXPECT_NE(c.controller->state(), PaymentState::success);
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 1u);
}

TEST(CheckoutFlow, AFailedCloseShowsTheErrorAndTheSecondOneLeavesAnyway) {
    Checkout c(oneTimeOptions());
    c.service->script("createOrder", ok(orderData("ord_4", Json::array({"card"}))));
    // The deletion is refused, so the order is still pending on the server when the first close
    // returns.
    c.service->script("deleteOrder", refused(409, "Only unpaid orders can be deleted"));
    c.controller->open();
    drainEvents();
    c.run(c.controller->closeCheckout());
    EXPECT_EQ(c.closes, 0);
    EXPECT_EQ(c.controller->state(), PaymentState::error);
    const std::string text = "Could not cancel the pending order on the server. Please try again.";
    EXPECT_EQ(c.controller->errorText(), text);
    // The text is both kept as the error state and reported once through the callback.
    EXPECT_EQ(c.messages, std::vector<std::string>{text});
    // The closing flag must be down again, otherwise a second attempt would be taken for one
    // already in progress. That second attempt tries the deletion once more and then leaves
    // whatever the outcome.
    EXPECT_FALSE(c.controller->isClosing());
    c.run(c.controller->closeCheckout());
    EXPECT_EQ(c.closes, 1);
    EXPECT_EQ(c.service->callsOf("deleteOrder").size(), 2u);
}

TEST(CheckoutFlow, RestartCancelsTheOrderForgetsEverythingAndCreatesANewOne) {
    Checkout c(oneTimeOptions());
    // Two orders are queued because the restart creates one of its own; the different ids show
    // which of them is deleted and which is held.
    c.service->script("createOrder", ok(orderData("ord_a", Json::array({"alipay"}))));
    c.service->script("createOrder", ok(orderData("ord_b", Json::array({"card", "alipay"}))));
    c.service->script("createPayment", ok(paymentData(3, "pending")));
    c.service->script("confirmPayment", ok(statusData("failed")));
    c.service->script("checkPromo", ok(Json{{"discount", 25}}));
    c.controller->open();
    drainEvents();
    c.run(c.controller->applyPromoCode("abcd1234"));
    int cleared = 0;
    // The callback is set after the code was applied, so the one expected call comes from the
    // restart.
    c.controller->onPromoFieldCleared = [&] { ++cleared; };
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    // The single check answers "failed", which ends the attempt with the declined text.
    c.advance(15s);
    EXPECT_EQ(c.controller->state(), PaymentState::error);
    EXPECT_EQ(c.controller->errorText(), std::string(english().paymentWasDeclined()));

    // The old order has to be cancelled before the new one is created, since a held order blocks a
    // further creation. The method, promo code and error belong to the old attempt and go with it.
    c.run(c.controller->restartCheckout());
    ASSERT_EQ(c.service->callsOf("deleteOrder").size(), 1u);
    EXPECT_EQ(c.service->callsOf("deleteOrder")[0].args["id"], "ord_a");
    EXPECT_EQ(c.service->callsOf("createOrder").size(), 2u);
    EXPECT_EQ(c.controller->pendingOrderId(), "ord_b");
    EXPECT_EQ(c.controller->state(), PaymentState::selectMethod);
    EXPECT_FALSE(c.controller->selectedMethodId().has_value());
    EXPECT_FALSE(c.controller->appliedPromoCode().has_value());
    EXPECT_FALSE(c.controller->errorText().has_value());
    EXPECT_EQ(cleared, 1);
    c.advance(60s); // the old attempt's polling is gone
    // Four old intervals have passed without another check, so no timer of the first attempt
    // survived into the second.
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 1u);
}

TEST(CheckoutFlow, RestartOfASubscriptionCancelsNothing) {
    Checkout c(subscriptionOptions());
    // The first creation fails, which leaves the checkout in its error state with no subscription
    // id. The second answer is for the restart.
    c.service->script("createSubscription", refused(500, "InternalServerError boom"));
    Json created{{"subscription_id", "sub_2"}, {"payment_intent_id", "pi_2"}, {"status", "x"}};
    c.service->script("createSubscription", ok(created));
    c.controller->open();
    drainEvents();
    EXPECT_EQ(c.controller->state(), PaymentState::error);
    c.run(c.controller->restartCheckout());
    // A subscription checkout has no order to delete, so the restart goes straight to a new
    // creation.
    EXPECT_TRUE(c.service->callsOf("deleteOrder").empty());
    EXPECT_EQ(c.controller->subscriptionId(), "sub_2");
    EXPECT_EQ(c.controller->state(), PaymentState::selectMethod);
}

TEST(CheckoutFlow, PollingGivesUpOnTheSixtiethTurnWithoutARequest) {
    Checkout c(oneTimeOptions());
    c.service->script("createOrder", ok(orderData("ord_5", Json::array({"alipay"}))));
    c.service->script("createPayment", ok(paymentData(6, "processing")));
    c.service->script("confirmPayment", ok(statusData("processing")));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    EXPECT_EQ(c.controller->state(), PaymentState::polling);
    // Fifty-nine turns of fifteen seconds each send a check. The sixtieth, at 900 seconds, ends in
    // the time-out text without a request.
    for (int turn = 0; turn < 59; ++turn)
        c.advance(15s);
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 59u);
    EXPECT_EQ(c.controller->state(), PaymentState::polling);
    c.advance(15s);
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 59u);
    EXPECT_EQ(c.controller->state(), PaymentState::error);
    EXPECT_EQ(c.controller->errorText(), std::string(english().paymentVerificationTimedOutCheck()));
    // Giving up must also stop the timer; four more intervals leave the count unchanged.
    c.advance(60s);
    EXPECT_EQ(c.service->callsOf("confirmPayment").size(), 59u);
}

TEST(CheckoutFlow, OverlappingChecksCompleteThePaymentOnce) {
    Checkout c(oneTimeOptions());
    std::shared_ptr<platform::OneShot<bool>> gate;
    c.service->script("createOrder", ok(orderData("ord_6", Json::array({"alipay"}))));
    c.service->script("createPayment", ok(paymentData(7, "processing")));
    // The first check is held and the second answers at once, so both end in "succeeded" but in
    // reverse order. The later arrival must find the payment already completed and do nothing.
    c.service->script("confirmPayment", held(ok(statusData("succeeded")), gate));
    c.service->script("confirmPayment", ok(statusData("succeeded")));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    c.advance(15s); // first check waits
    c.advance(15s); // second check succeeds
    EXPECT_EQ(c.controller->state(), PaymentState::success);
    gate->complete(true);
    drainEvents(20ms);
    // Two seconds outlast the one-second delay before closing, so a second scheduled close would
    // be counted here.
    c.advance(2s);
    EXPECT_EQ(c.closes, 1);
}

TEST(CheckoutFlow, RefusalsEndInTheirTexts) {
    struct Case {
        const char* name;
        // Each row changes its checkout before open(), because the order is requested as soon as
        // that runs.
        std::function<void(Checkout&)> setUp;
        std::string expected;
    };
    const auto& en = english();
    const Case cases[] = {
        {"no provider", [](Checkout& c) { c.service->providerPresent = false; },
         std::string(en.unableToConnectToServer())},
        {"no session", [](Checkout& c) { c.service->token.reset(); },
         std::string(en.loginFirstPurchasePackages())},
        {"order refused with a promo word",
         [](Checkout& c) {
             c.service->script("createOrder", refused(400, "BadRequest: promo code expired"));
         },
         std::string(en.promoCodeIsntValidNo())},
        {"order refused, wallet too small",
         [](Checkout& c) {
             c.service->script("createOrder", refused(402, "insufficient balance in the wallet"));
         },
         std::string(en.insufficientBalance())},
        {"rate limited goes to the network rules",
         [](Checkout& c) {
             // The message contains "promo" and "wallet", yet status 429 is not one for which
             // those words count. The text then comes from the network rules, which recognise the
             // refused connection.
             c.service->script("createOrder", refused(429, "promo wallet connection refused"));
         },
         std::string(en.unableToConnectToServer())},
        {"thrown time-out",
         [](Checkout& c) {
             // thrown() makes the call fail with an exception in place of an answer; both ways
             // must end in the same kind of text.
             c.service->script("createOrder", thrown("TimeoutException after 30s"));
         },
         std::string(en.requestTimedOut())},
        {"a key that is not Base64",
         [](Checkout& c) {
             Json order = orderData("ord_x", Json::array({"card"}));
             // The order itself is created here. It is the decoding of the key that fails, and the
             // exception has to become an error text and not escape from open().
             order["pk"] = "%%%not base64";
             c.service->script("createOrder", ok(order));
         },
         std::string(en.couldntCompletePaymentTryAgain())},
    };
    for (const Case& test : cases) {
        Checkout c(oneTimeOptions());
        test.setUp(c);
        c.controller->open();
        drainEvents();
        EXPECT_EQ(c.controller->state(), PaymentState::error) << test.name;
        EXPECT_EQ(c.controller->errorText(), test.expected) << test.name;
    }
}

TEST(CheckoutFlow, ARejectedMethodClosesTheSheetCancelsTheOrderAndExplains) {
    // The same wording must be recognised whether it arrives as a refusal or as an exception.
    for (const bool thrownError : {false, true}) {
        Checkout c(oneTimeOptions());
        c.service->script("createOrder", ok(orderData("ord_r", Json::array({"zip"}))));
        const std::string text = "Invalid payment_method: must be one of card, alipay";
        c.service->script("createPayment", thrownError ? thrown(text) : refused(400, text));
        c.controller->open();
        drainEvents();
        c.controller->selectMethod("zip");
        c.run(c.controller->createPayment());
        // One rejection has three effects, each exactly once: the sheet closes without a result,
        // the explanation is requested and the order is deleted.
        EXPECT_EQ(c.closes, 1);
        EXPECT_FALSE(c.closeResult.has_value());
        EXPECT_EQ(c.rejectedDialogs, 1);
        ASSERT_EQ(c.service->callsOf("deleteOrder").size(), 1u);
        EXPECT_EQ(c.service->callsOf("deleteOrder")[0].args["id"], "ord_r");
    }
}

TEST(CheckoutFlow, AFullDiscountPaysByCardWithoutTheCardForm) {
    // At 100 percent there is nothing to charge, so the card form is skipped. At 99 an amount
    // remains and the form must appear, which places the boundary exactly at the full discount.
    for (const int discount : {100, 99}) {
        Checkout c(oneTimeOptions(1));
        c.service->script("createOrder", ok(orderData("ord_p", Json::array({"card"}))));
        c.service->script("checkPromo", ok(Json{{"discount", discount}}));
        c.service->script("createPayment", ok(paymentData(2, "completed", "", discount)));
        c.controller->open();
        drainEvents();
        // The code is trimmed and raised to upper case before use, and this form is also what
        // travels with the payment.
        c.run(c.controller->applyPromoCode(" welcome "));
        EXPECT_EQ(c.controller->appliedPromoCode(), "WELCOME");
        c.controller->selectMethod("card");
        c.run(c.controller->createPayment());
        if (discount == 100) {
            ASSERT_EQ(c.service->callsOf("createPayment").size(), 1u);
            const Json args = c.service->callsOf("createPayment")[0].args;
            // No card was entered, so the token key must be absent and not merely empty.
            EXPECT_FALSE(args.contains("token"));
            EXPECT_EQ(args["promo_code"], "WELCOME");
            c.advance(1s);
            // A full discount brings no cashback, although a code was applied.
            EXPECT_EQ((*c.closeResult)["cashback_credited"], false);
        } else {
            EXPECT_EQ(c.controller->state(), PaymentState::cardInput);
            EXPECT_TRUE(c.service->callsOf("createPayment").empty());
        }
    }
}

TEST(CheckoutFlow, CashbackIsReportedForAPartialDiscount) {
    Checkout c(oneTimeOptions(1));
    c.service->script("createOrder", ok(orderData("ord_c", Json::array({"alipay"}))));
    c.service->script("checkPromo", ok(Json{{"discount", 25}}));
    // The payment answer carries no discount of its own, so the percentage behind the cashback is
    // the one from the promo check.
    c.service->script("createPayment", ok(paymentData(2, "succeeded")));
    c.controller->open();
    drainEvents();
    c.run(c.controller->applyPromoCode("ABCD1234"));
    // The exact value is 249.75 cents.
    EXPECT_EQ(c.controller->cashbackCents(), 250); // 25 % of 999, half away from zero
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    c.advance(1s);
    EXPECT_EQ((*c.closeResult)["cashback_credited"], true);
}

TEST(CheckoutFlow, ASecondCreationWhileAnOrderIsHeldIsRefused) {
    Checkout c(oneTimeOptions());
    c.service->script("createOrder", ok(orderData("ord_h", Json::array({"alipay"}))));
    // The payment fails but the order stays held, so a restart has to get rid of it first.
    c.service->script("createPayment", refused(500, "InternalServerError"));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("alipay");
    c.run(c.controller->createPayment());
    EXPECT_EQ(c.controller->errorText(), std::string(english().couldntCompletePaymentTryAgain()));
    // Restart with the deletion refused keeps the order, and says so.
    c.service->script("deleteOrder", refused(409, "no"));
    // With the deletion refused the restart stops before creating anything, which is why there is
    // still one createOrder call and the old id remains.
    c.run(c.controller->restartCheckout());
    EXPECT_EQ(c.controller->state(), PaymentState::error);
    EXPECT_EQ(c.controller->pendingOrderId(), "ord_h");
    EXPECT_EQ(c.service->callsOf("createOrder").size(), 1u);
}

// A checkout standing at the card form of order "ord_k".
void reachCardForm(Checkout& c) {
    // This answer carries a key, which submitCard() needs. A test that wants a payment answer can
    // script it before calling this helper, because opening the form does not use it up.
    c.service->script("createOrder", ok(orderData("ord_k", Json::array({"card"}))));
    c.controller->open();
    drainEvents();
    c.controller->selectMethod("card");
    c.run(c.controller->createPayment());
    // The listeners set the validity flags that make the card form complete; false as the second
    // argument means no focus move is asked for.
    c.controller->onCardNumberChanged("4242 4242 4242 4242", false);
    c.controller->onExpiryChanged("12/30", false, 2026, 3);
    c.controller->onCvcChanged("123");
}

TEST(CheckoutCard, TokenFailuresEndInTheProvidersWordsOrAFixedText) {
    const auto& en = english();
    struct Case {
        const char* name;
        CardTokenOutcome outcome;
        std::string expected;
    };
    // The provider's own message is shown unchanged. Without one the fixed text is used, and a
    // failure description is appended to it after a colon.
    const Case cases[] = {
        {"declined",
         {std::nullopt, 402, "Your card was declined.", std::nullopt},
         "Your card was declined."},
        {"no message",
         {std::nullopt, 400, std::nullopt, std::nullopt},
         std::string(en.failedToProcessCard())},
        {"not JSON",
         {std::nullopt, 502, std::nullopt, "FormatException: not JSON"},
         std::string(en.failedToProcessCard()) + ": FormatException: not JSON"},
    };
    for (const Case& test : cases) {
        Checkout c(oneTimeOptions());
        reachCardForm(c);
        ASSERT_EQ(c.controller->state(), PaymentState::cardInput) << test.name;
        c.cards->outcome = test.outcome;
        c.run(c.controller->submitCard(CardDetails("4242424242424242", "12/30", "123")));
        EXPECT_EQ(c.controller->state(), PaymentState::error) << test.name;
        EXPECT_EQ(c.controller->errorText(), test.expected) << test.name;
        // Without a token there is nothing to pay with, so no payment may be created.
        EXPECT_TRUE(c.service->callsOf("createPayment").empty()) << test.name;
    }
}

TEST(CheckoutCard, ACardPaymentSendsOnlyTheTokenToTheService) {
    Checkout c(oneTimeOptions());
    c.service->script("createPayment", ok(paymentData(4, "processing")));
    reachCardForm(c);
    c.run(c.controller->submitCard(CardDetails("4242424242424242", "12/30", "123")));
    ASSERT_EQ(c.service->callsOf("createPayment").size(), 1u);
    // All the arguments are searched as one text, so card digits would be found under whatever key
    // they were sent.
    const std::string sent = c.service->callsOf("createPayment")[0].args.dump();
    EXPECT_NE(sent.find("tok_visa"), std::string::npos);
    EXPECT_EQ(sent.find("4242"), std::string::npos);
    EXPECT_EQ(c.cards->lastUrl, "https://cards.example.test/v1/tokens");
    EXPECT_EQ(c.controller->state(), PaymentState::polling);
}

TEST(CheckoutCard, WithoutKeyOrWithABadExpiryNothingIsSent) {
    {
        Checkout c(oneTimeOptions());
        Json order = orderData("ord_n", Json::array({"card"}));
        // Without the key the form can still be filled in. The submission then stops before any
        // token request, since the provider could not be addressed.
        order.erase("pk");
        c.service->script("createOrder", ok(order));
        c.controller->open();
        drainEvents();
        c.controller->selectMethod("card");
        c.run(c.controller->createPayment());
        c.controller->onCardNumberChanged("4242424242424242", false);
        c.controller->onExpiryChanged("12/30", false, 2026, 3);
        c.controller->onCvcChanged("123");
        c.run(c.controller->submitCard(CardDetails("4242424242424242", "12/30", "123")));
        EXPECT_EQ(c.controller->errorText(), std::string(english().paymentConfigurationError()));
        EXPECT_EQ(c.cards->requests, 0);
    }
    {
        Checkout c(oneTimeOptions());
        reachCardForm(c);
        // The listeners accepted "12/30" earlier, but the submission reads its own CardDetails.
        // "1230" has no slash to split at, so the flags alone do not let it through.
        c.run(c.controller->submitCard(CardDetails("4242424242424242", "1230", "123")));
        EXPECT_EQ(c.controller->errorText(), std::string(english().invalidExpiryDate()));
        EXPECT_EQ(c.cards->requests, 0);
    }
}

TEST(CheckoutCard, FieldListenersSetTheFlagsAndMoveTheFocus) {
    // The checkout is not opened, as the field listeners work without an order.
    Checkout c(oneTimeOptions());
    // The return value tells the form whether to move to the next field. The same complete number
    // gives true or false depending on the second argument.
    EXPECT_TRUE(c.controller->onCardNumberChanged("4242 4242 4242 4242", true));
    EXPECT_EQ(c.controller->detectedCardType(), CardType::visa);
    EXPECT_TRUE(c.controller->cardNumberValid());
    EXPECT_FALSE(c.controller->onCardNumberChanged("4242 4242 4242 4242", false));
    // Fifteen digits of American Express: valid, but the focus stays.
    EXPECT_FALSE(c.controller->onCardNumberChanged("3782 822463 10005", true));
    EXPECT_EQ(c.controller->detectedCardType(), CardType::amex);
    EXPECT_TRUE(c.controller->cardNumberValid());
    // The security code is judged by the scheme detected last, so the number has to be entered
    // first: three digits would do for Visa but not for the American Express number above.
    c.controller->onCvcChanged("123");
    EXPECT_FALSE(c.controller->cvcValid());
    c.controller->onCvcChanged("1234");
    EXPECT_TRUE(c.controller->cvcValid());
    // A failing Luhn check keeps the form closed though the scheme shows.
    c.controller->onCardNumberChanged("4242 4242 4242 4241", true);
    EXPECT_EQ(c.controller->detectedCardType(), CardType::visa);
    EXPECT_FALSE(c.controller->cardNumberValid());
    // An invalid date still moves on once complete.
    EXPECT_TRUE(c.controller->onExpiryChanged("13/28", true, 2026, 3));
    EXPECT_FALSE(c.controller->expiryValid());
    // "12/2" is incomplete, so the focus stays, while "13/28" above had its full length and moved
    // on despite the wrong month.
    EXPECT_FALSE(c.controller->onExpiryChanged("12/2", true, 2026, 3));
}

TEST(CheckoutPromo, ApplyRemoveAndRefusals) {
    const auto& en = english();
    Checkout c(oneTimeOptions());
    // Three answers are queued for four attempts, since the first code is refused locally and uses
    // none.
    c.service->script("checkPromo", refused(404, "Invalid promo code"));
    c.service->script("checkPromo", ok(Json{{"discount", 25}}));
    c.service->script("checkPromo", ok(Json{{"code", "ABCD1234"}}));
    c.controller->open();
    drainEvents();

    c.run(c.controller->applyPromoCode("ABC1234"));
    // Seven characters cannot be a code and are not the fixed one either, so the length text
    // appears without a request.
    EXPECT_EQ(c.controller->promoErrorText(), std::string(en.promoCodeMust8Characters()));
    EXPECT_TRUE(c.service->callsOf("checkPromo").empty());

    c.run(c.controller->applyPromoCode("abcd1234"));
    EXPECT_EQ(c.service->callsOf("checkPromo")[0].args["code"], "ABCD1234");
    EXPECT_EQ(c.controller->promoErrorText(), std::string(en.promoCodeIsntValidNo()));
    EXPECT_FALSE(c.controller->appliedPromoCode().has_value());
    // The checking flag must drop after a refusal as well, or the next attempt would be ignored as
    // a second one in progress.
    EXPECT_FALSE(c.controller->promoChecking());

    c.run(c.controller->applyPromoCode("ABCD1234"));
    EXPECT_EQ(c.controller->appliedPromoCode(), "ABCD1234");
    EXPECT_EQ(c.controller->promoDiscountPercent(), 25);
    EXPECT_FALSE(c.controller->promoErrorText().has_value());

    c.run(c.controller->applyPromoCode("ABCD1234")); // no discount in the answer
    EXPECT_EQ(c.controller->appliedPromoCode(), "ABCD1234");
    // The 25 percent of the previous check must not linger: an answer without a discount accepts
    // the code and clears the percentage.
    EXPECT_FALSE(c.controller->promoDiscountPercent().has_value());

    int cleared = 0;
    // Setting the callback this late makes the count cover the removal alone.
    c.controller->onPromoFieldCleared = [&] { ++cleared; };
    c.controller->removePromoCode();
    EXPECT_FALSE(c.controller->appliedPromoCode().has_value());
    EXPECT_EQ(cleared, 1);
}

TEST(CheckoutPromo, ASecondApplyWhileCheckingSendsNothingAndALateAnswerAfterCloseIsDropped) {
    Checkout c(oneTimeOptions());
    std::shared_ptr<platform::OneShot<bool>> gate;
    c.service->script("checkPromo", held(ok(Json{{"discount", 10}}), gate));
    c.controller->open();
    drainEvents();
    auto first =
        testing_support::startTask([](CheckoutController* controller) -> QCoro::Task<bool> {
            co_await controller->applyPromoCode("ABCD1234");
            co_return true;
        }(c.controller.get()));
    drainEvents();
    // The flag is up while the answer is held, and it is what makes the next apply return without
    // a request.
    EXPECT_TRUE(c.controller->promoChecking());
    c.run(c.controller->applyPromoCode("ABCD1234"));
    EXPECT_EQ(c.service->callsOf("checkPromo").size(), 1u);
    // The close does not wait for the promo check, so the released answer meets a detached
    // controller and must leave no applied code behind.
    c.run(c.controller->closeCheckout());
    gate->complete(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return first->done; }));
    EXPECT_FALSE(c.controller->appliedPromoCode().has_value());
}

TEST(CheckoutErrors, ChooseTextsByCodeAndWords) {
    const auto& en = english();
    struct Case {
        int code;
        const char* message;
        std::string expected;
    };
    // For 400 and 402 the words about promo codes and the wallet choose the text, and the pair of
    // both has a text of its own. Under 401 "promo expired" falls to the general text. The rows
    // with 500 are sorted by the network wording.
    const Case cases[] = {
        {400, "BadRequest: promo code not found", std::string(en.promoCodeIsntValidNo())},
        {400, "badrequest:   Promo codes cannot be used with the wallet balance",
         std::string(en.promoCodesCantCombinedBalance())},
        {402, "NotFound: no wallet available", std::string(en.insufficientBalance())},
        {401, "promo expired", std::string(en.couldntCompletePaymentTryAgain())},
        {500, "connection refused by peer", std::string(en.unableToConnectToServer())},
        {500, "The server may be unavailable", std::string(en.serverMayUnavailableTryAgain())},
        {500, "SSL handshake failed", std::string(en.secureConnectionFailed())},
        {500, "empty response", std::string(en.serverReturnedEmptyResponse())},
        {500, "bad format", std::string(en.couldntCompletePaymentTryAgain())},
        {500, "network is down", std::string(en.connectionFailed())},
        {500, "", std::string(en.couldntCompletePaymentTryAgain())},
    };
    for (const Case& test : cases)
        EXPECT_EQ(checkoutErrorText(en, test.code, test.message), test.expected) << test.message;
    // The tag is removed even with no separator after it, and the surrounding spaces go too.
    EXPECT_EQ(stripServerErrorTag("  InternalServerErrorboom "), "boom");
    EXPECT_EQ(friendlyNetworkError(en, "invalid response body"),
              std::string(en.invalidResponseFromServer()));
    // Words that no network rule knows end in the hint about the internet connection.
    EXPECT_EQ(friendlyNetworkError(en, "whatever"),
              std::string(en.pleaseCheckYourInternetConnection()));
    // These texts are what makes the checkout close and explain instead of showing an error, so an
    // ordinary refusal such as a missing order must not match.
    for (const char* rejected :
         {"Validation error on method", "payment_method_data missing", "method below MIN amount"})
        EXPECT_TRUE(isPaymentMethodRejected(rejected)) << rejected;
    EXPECT_FALSE(isPaymentMethodRejected("Order not found"));
}

TEST(CheckoutErrors, PublishableKeysAreDecodedAndPrefixed) {
    EXPECT_EQ(decodePublishableKey(platform::encodeBase64(std::string_view("pk_live_1"))),
              "pk_live_1");
    // The prefix is added when it is missing: "live_1" becomes "pk_live_1", while a key that
    // already has it stays as it is.
    EXPECT_EQ(decodePublishableKey(platform::encodeBase64(std::string_view("live_1"))),
              "pk_live_1");
    EXPECT_THROW(decodePublishableKey("not base64!"), std::runtime_error);
    // These two bytes survive Base64 but are not valid UTF-8, so the decoded text is checked as
    // well as the encoding.
    EXPECT_THROW(decodePublishableKey(platform::encodeBase64(std::string_view("\xff\xfe"))),
                 std::runtime_error);
    EXPECT_EQ(paymentStateText(PaymentState::qrCode), "_PaymentState.qrCode");
}

} // namespace
