// The checkout sheet offscreen, by element key: the method tiles, the QR code (scanned back to
// its text) with its countdown in virtual time, the promo section and the card form.
#include "qr_decode.h"
#include "test_helpers.h"

#include "platform/base64.h"
#include "platform/shown_text.h"
#include "shell/ui/layout_side_text.h"
#include "shop/product_helper.h"
#include "shop/scripted_checkout_service.h"
#include "shop/ui/checkout_sheet.h"
#include "shop/ui/face_stack.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"
#include "texts/localization_scope.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace corvalin;
using namespace corvalin::shop;
using namespace corvalin::shop::scripted;
using namespace std::chrono_literals;
using testing_support::drainEvents;
using testing_support::findByName;

namespace {

Json order(Json methods) {
    Json data = Json::object();
    data["id"] = "ord_1";
    data["payment_methods"] = std::move(methods);
    data["pk"] = platform::encodeBase64(std::string_view("pk_test_sheet"));
    return data;
}

Json payment(const std::string& redirect) {
    Json data = Json::object();
    data["id"] = 12;
    data["status"] = "pending";
    data["redirect_url"] = redirect;
    return data;
}

CheckoutOptions options(bool subscription = false) {
    CheckoutOptions o;
    o.product = Json{{"id", "2"}, {"name", "Monthly"}};
    o.amount = 1000;
    o.quantity = 1;
    o.isSubscription = subscription;
    if (subscription)
        o.planName = "Monthly";
    return o;
}

struct Sheet {
    explicit Sheet(CheckoutOptions opened = options()) {
        CheckoutEnvironment environment;
        environment.service = service;
        environment.cards = std::make_shared<ScriptedCardTokens>();
        environment.timers = &timers;
        environment.cardTokenUrl = "https://cards.example.test/v1/tokens";
        environment.fixedPromoCode = "WELCOME";
        panel = std::make_unique<CheckoutPanel>(std::move(opened), std::move(environment));
        panel->resize(420, 800);
        panel->show();
    }
    void start() {
        panel->start();
        drainEvents();
    }
    template <typename W = QWidget> W* find(const std::string& key) {
        return findByName<W>(panel.get(), key);
    }
    QAbstractButton* button(const std::string& key) { return find<QAbstractButton>(key); }
    QString currentBody() {
        auto* stack = find<FaceStack>("checkout-faces");
        return stack && stack->currentFace() ? stack->currentFace()->objectName() : QString();
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    void advance(std::chrono::milliseconds by) {
        timers.advance(by);
        drainEvents();
    }

    std::shared_ptr<ScriptedCheckoutService> service = std::make_shared<ScriptedCheckoutService>();
    platform::ManualTimers timers;
    std::unique_ptr<CheckoutPanel> panel;
};

TEST(CheckoutSheet, ShowsATileForEachKnownMethodAndSelectsByTap) {
    Sheet sheet;
    sheet.service->script(
        "createOrder", ok(order(Json::array({"apple", "card", "mystery", "alipay", "balance"}))));
    sheet.start();
    EXPECT_EQ(sheet.currentBody(), "checkout-body-selectMethod");
    EXPECT_EQ(sheet.find<QLabel>("checkout-title")->text(), "Select Payment Method");
    auto* card = sheet.find("checkout-method-card");
    auto* alipay = sheet.find("checkout-method-alipay");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(alipay, nullptr);
    EXPECT_EQ(sheet.find("checkout-method-apple"), nullptr);
    EXPECT_EQ(sheet.find("checkout-method-mystery"), nullptr);
    EXPECT_EQ(sheet.find("checkout-method-balance"), nullptr);
    EXPECT_LT(card->y(), alipay->y());
    EXPECT_NE(sheet.find("checkout-promo"), nullptr);

    auto* action = sheet.button("checkout-action");
    EXPECT_EQ(action->text(), "Continue");
    EXPECT_FALSE(action->isEnabled());
    sheet.click(alipay);
    EXPECT_TRUE(alipay->property("selected").toBool());
    EXPECT_FALSE(card->property("selected").toBool());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(sheet.button("checkout-cancel")->isEnabled());
    EXPECT_EQ(sheet.button("checkout-cancel")->text(), "Cancel");
}

TEST(CheckoutSheet, ASubscriptionOffersOnlyTheCardAndNoPromo) {
    Sheet sheet(options(true));
    Json created{{"subscription_id", "sub_1"}, {"payment_intent_id", "pi_1"}, {"status", "x"}};
    sheet.service->script("createSubscription", ok(created));
    sheet.start();
    EXPECT_NE(sheet.find("checkout-method-card"), nullptr);
    EXPECT_EQ(sheet.find("checkout-promo"), nullptr);
}

TEST(CheckoutSheet, TheQrCodeScansToThePaymentPageAndCountsDown) {
    Sheet sheet;
    const std::string page = "https://pay.example.test/alipay/12?session=a%20b";
    sheet.service->script("createOrder", ok(order(Json::array({"alipay", "wechat_pay"}))));
    sheet.service->script("createPayment", ok(payment(page)));
    sheet.service->script("confirmPayment", ok(Json{{"status", "pending"}}));
    sheet.start();
    sheet.click(sheet.find("checkout-method-alipay"));
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.currentBody(), "checkout-body-qrCode");
    EXPECT_EQ(sheet.find<QLabel>("checkout-title")->text(), "Scan to Pay");
    auto* qr = sheet.find<QLabel>("checkout-qr");
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->property("qrText").toString().toStdString(), page);
    const QImage image = qr->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(test::decodeQrTexts(image), std::vector<std::string>{page});
    EXPECT_EQ(sheet.find<QLabel>("checkout-qr-hint")->text(),
              "Scan with your phone to complete payment");
    EXPECT_FALSE(sheet.find("checkout-cashback")->isVisible());

    auto* action = sheet.button("checkout-action");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->text(), "Please Wait... 15s");
    sheet.advance(1s);
    EXPECT_EQ(action->text(), "Please Wait... 14s");
    sheet.advance(13s);
    EXPECT_EQ(action->text(), "Please Wait... 1s");
    sheet.advance(1s); // the check runs and the count starts again
    EXPECT_EQ(sheet.service->callsOf("confirmPayment").size(), 1u);
    EXPECT_EQ(action->text(), "Please Wait... 15s");
    EXPECT_TRUE(sheet.button("checkout-cancel")->isEnabled());
}

TEST(CheckoutSheet, WechatExplainsTheOtherDeviceAndAPartialPromoShowsTheCashback) {
    Sheet sheet;
    sheet.service->script("createOrder", ok(order(Json::array({"wechat_pay"}))));
    sheet.service->script("checkPromo", ok(Json{{"discount", 25}}));
    sheet.service->script("createPayment", ok(payment("weixin://wxpay/bizpayurl?pr=abc")));
    sheet.start();
    auto* field = sheet.find<QLineEdit>("checkout-promo-field");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "ab-cd 1234x");
    EXPECT_EQ(field->text(), "ABCD1234");
    sheet.click(sheet.button("checkout-promo-apply"));
    EXPECT_EQ(sheet.find<QLabel>("checkout-promo-applied")->text(), "Applied ABCD1234 (25% off)");
    EXPECT_TRUE(sheet.find("checkout-promo-credit")->isVisible());
    EXPECT_FALSE(sheet.find("checkout-promo-field")->isVisible());

    sheet.click(sheet.find("checkout-method-wechat_pay"));
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.find<QLabel>("checkout-qr-hint")->text(),
              "Open WeChat on another device and scan this code to pay.");
    auto* cashback = sheet.find("checkout-cashback");
    EXPECT_TRUE(cashback->isVisible());
    const QString text = cashback->findChildren<QLabel*>().back()->text();
    EXPECT_TRUE(text.contains(QString::fromStdString(ProductHelper::formatPrice(250))))
        << text.toStdString();
    // The header keeps the full amount.
    EXPECT_EQ(sheet.find<QLabel>("checkout-amount")->text().toStdString(),
              ProductHelper::formatPrice(1000));
}

TEST(CheckoutSheet, ThePromoIsAppliedRemovedAndRefused) {
    Sheet sheet;
    sheet.service->script("createOrder", ok(order(Json::array({"card"}))));
    sheet.service->script("checkPromo", ok(Json{{"discount", 100}}));
    sheet.service->script("checkPromo", refused(404, "Invalid promo code"));
    sheet.start();
    auto* field = sheet.find<QLineEdit>("checkout-promo-field");
    QTest::keyClicks(field, "welcome");
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(sheet.service->callsOf("checkPromo").size(), 1u); // Return applies the code
    EXPECT_EQ(sheet.service->callsOf("checkPromo")[0].args["code"], "WELCOME");
    EXPECT_EQ(sheet.find<QLabel>("checkout-promo-applied")->text(), "Applied WELCOME (100% off)");
    EXPECT_FALSE(sheet.find("checkout-promo-credit")->isVisible());

    sheet.click(sheet.button("checkout-promo-remove"));
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    sheet.click(sheet.button("checkout-promo-apply")); // empty: the form error, no request
    // The promo error may be the service's own words: shown isolated.
    EXPECT_EQ(sheet.find<QLabel>("checkout-promo-error")->text(),
              platform::shownOutsideText("Promo code must be 8 characters (A-Z, 0-9)."));
    EXPECT_EQ(sheet.service->callsOf("checkPromo").size(), 1u);
    QTest::keyClicks(field, "ZZZZ9999");
    sheet.click(sheet.button("checkout-promo-apply"));
    EXPECT_EQ(sheet.find<QLabel>("checkout-promo-error")->text(),
              platform::shownOutsideText("This promo code isn't valid or is no longer available."));
    EXPECT_FALSE(sheet.find("checkout-promo-applied")->isVisible());
}

TEST(CheckoutSheet, TheCardFormShapesTheFieldsAndOpensPayNowWhenValid) {
    Sheet sheet;
    sheet.service->script("createOrder", ok(order(Json::array({"card"}))));
    sheet.start();
    sheet.click(sheet.find("checkout-method-card"));
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.currentBody(), "checkout-body-cardInput");
    auto* number = sheet.find<QLineEdit>("checkout-card-number");
    auto* expiry = sheet.find<QLineEdit>("checkout-card-expiry");
    auto* cvc = sheet.find<QLineEdit>("checkout-card-cvc");
    ASSERT_TRUE(number && expiry && cvc);
    EXPECT_EQ(sheet.find("checkout-card-brand")->property("fade").toDouble(), 0.6);
    auto* pay = sheet.button("checkout-action");
    EXPECT_EQ(pay->text(), "Pay Now");
    EXPECT_FALSE(pay->isEnabled());

    number->setFocus();
    QTest::keyClicks(number, "5");
    EXPECT_EQ(sheet.find("checkout-card-brand")->property("fade").toDouble(), 0.3);
    number->clear();
    QTest::keyClicks(number, "42424242424242429");
    EXPECT_EQ(number->text(), "4242 4242 4242 4242");
    EXPECT_EQ(sheet.find("checkout-card-brand")->property("brand").toString(), "CardType.visa");
    EXPECT_TRUE(expiry->hasFocus());
    QTest::keyClicks(expiry, "1299");
    EXPECT_EQ(expiry->text(), "12/99");
    EXPECT_TRUE(cvc->hasFocus());
    EXPECT_EQ(cvc->echoMode(), QLineEdit::Password);
    QTest::keyClicks(cvc, "12345");
    EXPECT_EQ(cvc->text(), "123");
    EXPECT_TRUE(pay->isEnabled());
    // No way back to the methods: the left button cancels.
    EXPECT_EQ(sheet.button("checkout-cancel")->text(), "Cancel");
}

TEST(CheckoutSheet, TheErrorAndSuccessFacesAndTheirButtons) {
    Sheet sheet;
    sheet.service->script("createOrder", refused(500, "InternalServerError"));
    sheet.service->script("createOrder", ok(order(Json::array({"alipay"}))));
    sheet.service->script("createPayment", ok(Json{{"id", 3}, {"status", "succeeded"}}));
    sheet.start();
    EXPECT_EQ(sheet.currentBody(), "checkout-body-error");
    EXPECT_EQ(
        sheet.find<QLabel>("checkout-error-text")->text(),
        platform::shownOutsideText("We couldn't complete this payment. Please try again or choose "
                                   "another payment method."));
    EXPECT_EQ(sheet.button("checkout-cancel")->text(), "Close");
    EXPECT_EQ(sheet.button("checkout-action")->text(), "Try Again");
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.currentBody(), "checkout-body-selectMethod");
    sheet.click(sheet.find("checkout-method-alipay"));
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.currentBody(), "checkout-body-success");
    EXPECT_FALSE(sheet.button("checkout-cancel")->isEnabled());
    EXPECT_FALSE(sheet.button("checkout-action")->isEnabled());
    EXPECT_EQ(sheet.button("checkout-action")->text(), "Please wait");
}

// The sheet is made before it is placed over the window; every part of it still speaks the
// language of the place it is shown in, including the parts set only once.
TEST(CheckoutSheet, SpeaksTheLanguageOfThePlaceItIsShownIn) {
    QWidget host;
    (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("ar"));
    const auto arabic = texts::AppLocalizations::forTable("ar");
    Sheet sheet;
    sheet.service->script("createOrder", ok(order(Json::array({"card", "klarna", "alipay"}))));
    sheet.service->script("createPayment", ok(payment("https://pay.example.test/alipay/12")));
    sheet.service->script("confirmPayment", ok(Json{{"status", "pending"}}));
    sheet.panel->setParent(&host);
    host.resize(420, 800);
    host.show();
    sheet.panel->show();
    sheet.start();
    const auto findLabel = [&](const QString& text) {
        for (auto* label : sheet.panel->findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(findLabel(qs(arabic->amount()) + ":"));
    EXPECT_EQ(sheet.find<QLabel>("checkout-title")->text(), qs(arabic->selectPaymentMethod()));
    EXPECT_TRUE(findLabel(qs(arabic->creditCard())));
    EXPECT_TRUE(findLabel(qs(arabic->payLater4InterestFree())));
    EXPECT_TRUE(findLabel(qs(arabic->promoCode())));
    sheet.click(sheet.find("checkout-method-alipay"));
    sheet.click(sheet.button("checkout-action"));
    EXPECT_EQ(sheet.currentBody(), "checkout-body-qrCode");
    EXPECT_EQ(sheet.find<QLabel>("checkout-waiting")->text(), qs(arabic->waitingForPayment()));
    sheet.panel->setParent(nullptr); // the sheet owns the panel
}

// A plain label aligns by its own text's direction: a Latin method name in a right-to-left
// sheet would sit at the far side, away from its icon. It follows the layout instead, through
// a live switch either way.
TEST(CheckoutSheet, LatinMethodNamesStartAtTheLayoutsSide) {
    Sheet sheet;
    sheet.service->script("createOrder", ok(order(Json::array({"card", "alipay", "klarna"}))));
    sheet.start();
    const auto nameSide = [&](const std::string& tile) {
        auto* name = findByName<QLabel>(sheet.find(tile), "checkout-method-label");
        EXPECT_NE(name, nullptr);
        const bool textRightToLeft = name->text().isRightToLeft();
        return QStyle::visualAlignment(textRightToLeft ? Qt::RightToLeft : Qt::LeftToRight,
                                       name->alignment()) &
               (Qt::AlignLeft | Qt::AlignRight);
    };
    EXPECT_EQ(nameSide("checkout-method-alipay"), Qt::AlignLeft);
    sheet.panel->setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    EXPECT_EQ(nameSide("checkout-method-alipay"), Qt::AlignRight);
    EXPECT_EQ(nameSide("checkout-method-klarna"), Qt::AlignRight);
    sheet.panel->setLayoutDirection(Qt::LeftToRight);
    drainEvents();
    EXPECT_EQ(nameSide("checkout-method-alipay"), Qt::AlignLeft);
}

TEST(LayoutSideText, LeadingAndTrailingResolvePerDirectionOthersAreKept) {
    using shell::layoutSideAlignment;
    const Qt::Alignment absolute = Qt::AlignAbsolute;
    const struct {
        Qt::Alignment logical;
        Qt::LayoutDirection direction;
        Qt::Alignment resolved;
    } cases[] = {
        {Qt::AlignLeft | Qt::AlignVCenter, Qt::LeftToRight,
         absolute | Qt::AlignLeft | Qt::AlignVCenter},
        {Qt::AlignLeft | Qt::AlignTop, Qt::RightToLeft, absolute | Qt::AlignRight | Qt::AlignTop},
        {Qt::AlignTrailing, Qt::RightToLeft, absolute | Qt::AlignLeft},
        {Qt::AlignTrailing, Qt::LeftToRight, absolute | Qt::AlignRight},
        {Qt::AlignCenter, Qt::RightToLeft, Qt::AlignCenter},
        {Qt::AlignJustify, Qt::RightToLeft, Qt::AlignJustify},
        {absolute | Qt::AlignLeft, Qt::RightToLeft, absolute | Qt::AlignLeft},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layoutSideAlignment(c.logical, c.direction), c.resolved) << int(c.logical);
}

// The style draws the bar's groove edge on its left in both directions: at a right-to-left
// sheet's left edge it showed as a stray line on the sheet's border. There the bar is the
// mirror image of its left-to-right look.
TEST(SheetScrollBar, RightToLeftItIsTheMirrorImageAtTheLeft) {
    auto* tall = new QWidget();
    tall->setMinimumHeight(2000);
    std::unique_ptr<QWidget> area(scrollingSheetContent(tall));
    area->resize(300, 400);
    area->show();
    drainEvents();
    QScrollBar* bar = static_cast<QAbstractScrollArea*>(area.get())->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage leftToRight = bar->grab().toImage();
    area->setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    EXPECT_LT(bar->geometry().right(), area->width() / 2);
    const QImage rightToLeft = bar->grab().toImage();
    EXPECT_EQ(rightToLeft, leftToRight.mirrored(true, false));
}

} // namespace
