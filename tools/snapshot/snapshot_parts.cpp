/*
 * Maps each part's name to a factory that builds the part on an empty stage widget and drives it
 * into the state to be pictured. Helper functions turn a few arguments into such factories, and
 * the table at the end registers their results next to factories written in place. Most states are
 * reached by playing a user: a factory opens a sheet or page, lets the event loop run, then calls
 * the flow, form or controller behind it. The account pages also look up the scripted ports from
 * the stage and change their data. The factories written here return null, which makes the caller
 * capture the whole window with the stage on it instead of a single widget.
 */
#include "snapshot_parts.h"

#include "support_notice_parts.h"

#include "account/account_page_flow.h"
#include "account/login_flow.h"
#include "account/register_flow.h"
#include "account/scripted_account_ports.h"
#include "account/ui/account_screen.h"
#include "account/ui/devices_screen.h"
#include "account/ui/login_screen.h"
#include "account/ui/orders_screen.h"
#include "account/ui/profile_dialogs.h"
#include "account/ui/register_screen.h"
#include "api/service_clock.h"
#include "api/time_text.h"
#include "community/ui/referral_screen.h"
#include "community/ui/share_sheet.h"
#include "connection/ui/connection_hero.h"
#include "platform/base64.h"
#include "platform/coroutines.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/landing_screen.h"
#include "shell/ui/shared_parts_gallery.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/sign_in_prompt.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/scripted_checkout_service.h"
#include "shop/scripted_shop_supply.h"
#include "shop/scripted_wallet_supply.h"
#include "shop/shop_card_rules.h"
#include "shop/ui/bonus_card.h"
#include "shop/ui/checkout_sheet.h"
#include "shop/ui/membership_card.h"
#include "shop/ui/plan_picker.h"
#include "shop/ui/product_card.h"
#include "shop/ui/wallet_transactions.h"
#include "shop/ui/withdrawal_parts.h"
#include "shop/ui/withdrawal_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalin::snapshot {
namespace {

// The withdrawal sheet over the sample wallet, moved on by `prepare` (a currency chosen, the
// menu open, a submit with empty fields).
PartFactory withdrawalSheet(std::function<void(shop::WithdrawalForm&)> prepare) {
    // The factory is stored in the table and runs long after this function has returned, so
    // `prepare` is captured by value; the other helpers do the same with their arguments.
    return [prepare](QWidget& stage) -> QWidget* {
        shop::ScriptedWalletSupply sample;
        shop::ScriptedWalletSupply::fillSample(sample);
        auto* form = new shop::WithdrawalForm(sample.available, sample.rules, {}, &stage);
        // The sheet is launched as a coroutine and not waited for, so the factory can go on
        // working on the form while the sheet is open.
        platform::launch(&stage, shell::showModalSheet(form, &stage, 0.85));
        // Gives the sheet a turn of the event loop to appear before `prepare` acts on the form.
        QApplication::processEvents();
        // The plain "withdrawal-sheet" part passes an empty function, and calling one would throw.
        if (prepare)
            prepare(*form);
        return nullptr;
    };
}

// Equal stretches on both sides keep the part in the middle at its own width. Null is returned on
// purpose: returning `part` would crop the picture to the part and lose the space around it.
QWidget* centred(QWidget& stage, QWidget* part) {
    auto* row = new QHBoxLayout(&stage);
    row->addStretch();
    row->addWidget(part, 0, Qt::AlignVCenter);
    row->addStretch();
    return nullptr;
}

// One section of the shared parts' gallery, filling the stage.
PartFactory gallerySection(shell::GallerySection section) {
    return [section](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new shell::SharedPartsGallery(&stage, section));
        return nullptr;
    };
}

// The referral screen filling the stage, on one of its tabs.
PartFactory referralTab(int tab) {
    return [tab](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new community::ReferralScreen(&stage);
        column->addWidget(screen);
        // The screen is shown and given one turn before the tab is chosen, so the choice acts on a
        // screen that is already set up; the second turn handles what the switch has queued.
        screen->show();
        QApplication::processEvents();
        screen->selectTab(tab);
        QApplication::processEvents();
        return nullptr;
    };
}

// The checkout sheet over the stage in one of its faces, driven through a scripted service.
PartFactory checkoutFace(std::string face) {
    // The steps build on one another: script the answers, open the sheet, start the checkout,
    // choose a method, apply the promo code, create the payment. Each face goes as far along this
    // line as it needs, and the tests on `face` below decide where it stops.
    return [face](QWidget& stage) -> QWidget* {
        using namespace shop::scripted;
        // Static because the environment keeps a pointer to it and the sheet lives on after this
        // factory returns; a local object would leave that pointer dangling.
        static platform::ManualTimers timers;
        auto service = std::make_shared<ScriptedCheckoutService>();
        Json order = Json::object();
        order["id"] = "ord_1";
        order["payment_methods"] =
            Json::array({"card", "alipay", "wechat_pay", "klarna", "afterpay_clearpay",
                         "au_becs_debit", "link", "zip"});
        order["pk"] = platform::encodeBase64(std::string_view("pk_test_snapshot"));
        // Nothing here completes `never`, so for "processing" the first order answer stays held
        // and the sheet remains on the face it shows while waiting for the order.
        std::shared_ptr<platform::OneShot<bool>> never;
        service->script("createOrder", face == "processing" ? held(ok(order), never) : ok(order));
        service->script("checkPromo", ok(Json{{"discount", 25}}));
        service->script("createOrder", ok(order));
        Json payment = Json::object();
        payment["id"] = 7;
        // Three faces share the pending status and differ in two other inputs: "polling" has an
        // empty redirect address, "qr" has an address on a non-phone, and "redirecting" has the
        // same address with isPhone set. "success" is the one face whose payment has already
        // succeeded.
        payment["status"] = face == "success" ? "succeeded" : "pending";
        payment["redirect_url"] =
            face == "polling" ? "" : "https://pay.example.test/alipay/7?session=snapshot";
        // For "error" the request itself is refused, so the payment built above is not used.
        service->script("createPayment", face == "error"
                                             ? refused(402, "Insufficient wallet balance")
                                             : ok(payment));
        shop::CheckoutEnvironment environment;
        environment.service = service;
        environment.cards = std::make_shared<ScriptedCardTokens>();
        environment.timers = &timers;
        environment.cardTokenUrl = "https://cards.example.test/v1/tokens";
        environment.fixedPromoCode = "WELCOME";
        environment.isPhone = face == "redirecting";
        shop::CheckoutOptions options;
        options.product = Json{{"id", "2"}, {"name", "Monthly"}};
        options.amount = 2997;
        options.quantity = 3;
        auto* panel = new shop::CheckoutPanel(options, environment);
        platform::launch(&stage, shell::showModalSheet(panel, &stage, 0.8));
        auto& checkout = panel->controller();
        panel->start();
        // Lets the scripted order answer be handled before a payment method is chosen.
        QApplication::processEvents();
        // These are the registered faces except "processing", which has no order yet to choose a
        // method for.
        if (face == "select" || face == "promo" || face == "card" || face == "qr" ||
            face == "polling" || face == "redirecting" || face == "success" || face == "error") {
            // The method comes first, since the promo code and the payment build on the choice.
            // The faces here other than "select" also apply the code, so they show the checkout
            // with the scripted discount of 25.
            checkout.selectMethod(face == "card" ? "card" : "alipay");
            if (face != "select")
                platform::launch(&stage, checkout.applyPromoCode("ABCD1234"));
        }
        // Six faces get here: "card", "qr", "polling", "redirecting", "success" and "error". The
        // other three picture a moment before payment.
        if (face != "select" && face != "promo" && face != "processing")
            platform::launch(&stage, checkout.createPayment());
        if (face == "card") {
            QApplication::processEvents(); // the sheet makes the card form on the next turn
            // The controller and the visible fields are filled separately, so both the checkout's
            // state and the text in the picture are set. A field that is not found by its object
            // name is skipped.
            checkout.onCardNumberChanged("4242 4242 4242 4242", false);
            if (auto* number = panel->findChild<QLineEdit*>("checkout-card-number"))
                number->setText("4242 4242 4242 4242");
            if (auto* expiry = panel->findChild<QLineEdit*>("checkout-card-expiry"))
                expiry->setText("12/30");
        }
        if (face == "promo") {
            // The promo section sits under the tiles.
            QApplication::processEvents();
            if (auto* list = panel->findChild<QScrollArea*>("checkout-body-selectMethod")) {
                // Scrolling works from the content's current geometry, so the content takes its
                // full size first; otherwise the promo section could still lie outside the scroll
                // range.
                list->widget()->adjustSize();
                list->ensureWidgetVisible(list->widget()->findChild<QWidget*>("checkout-promo"));
            }
        }
        // Moves the manual clock on by 3 seconds at once, so work timed within that span can run
        // without a real wait.
        if (face == "qr" || face == "polling" || face == "redirecting")
            timers.advance(std::chrono::seconds(3));
        return nullptr;
    };
}

// An account page filling the stage, its flow moved on by `prepare` (the stand-in provider
// accepts code requests, so the second steps can be reached).
template <class Screen, class Prepare>
PartFactory accountPage(std::function<Screen*(QWidget&)> make, Prepare prepare) {
    // `make` builds the screen and `prepare` then gets its flow, once the screen is in the layout
    // and shown. Data the screen should see from the start therefore has to be changed in `make`.
    // `Prepare` is deduced from the lambda, so each page can name its own flow type.
    return [make, prepare](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(0, 0, 0, 0);
        Screen* screen = make(stage);
        column->addWidget(screen);
        screen->show();
        prepare(screen->flow());
        // Long enough for the flows' short pauses (the code cells' focus) to end.
        QElapsedTimer waited;
        waited.start();
        // One processEvents call returns when nothing is pending and would miss timers that are
        // due later, so the loop keeps calling until 400 ms have passed. The 20 limits a single
        // call to about 20 ms, which keeps the time check frequent.
        while (waited.elapsed() < 400)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return nullptr;
    };
}

// One face of the shop's membership section, at the top of the stage.
PartFactory membershipFace(bool signedIn, std::optional<Json> membership) {
    // No membership is passed as nullopt, which is separate from being signed out. The "expired"
    // part pairs the status "active" with an end date already past, so only the date marks it as
    // expired.
    return [signedIn, membership](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(shop::makeMembershipFace(signedIn, membership, {}, &stage));
        // The stretch takes the spare height; without it the layout could spread the face over the
        // whole stage.
        column->addStretch(1);
        return nullptr;
    };
}

// A membership of `status` whose period started 20 days ago and ends `daysLeft` from now.
Json membershipEnding(const char* status, int daysLeft) {
    using namespace std::chrono;
    // The clock is read once, so both times are measured from the same instant. The extra hour
    // keeps the number of whole days steady while the page is drawn: with 5 days left, a moment
    // later there are still 5 full days and almost an hour, where exactly 5 days would already
    // have dropped to 4.
    const auto now = api::systemNow();
    return Json{
        {"status", status},
        {"updated_at", api::writeTime(api::utcFromMicros(now - days(20)))},
        {"expired_at", api::writeTime(api::utcFromMicros(now + days(daysLeft) + hours(1)))}};
}

// A devices or orders page filling the stage, after `prepare` changed the stand-in lists.
template <class Screen>
PartFactory listPage(std::function<void(account::ScriptedAccountLists&, Screen&)> prepare) {
    // Unlike accountPage, `prepare` runs after the page has been shown with the sample lists, so
    // it changes a page already on display and has to make the lists announce the change.
    return [prepare](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new Screen(&stage);
        column->addWidget(screen);
        // The cast gives null when the port is absent or of another class; `prepare` is then
        // skipped and the page is pictured as it opened.
        auto* lists =
            qobject_cast<account::ScriptedAccountLists*>(account::findAccountListsPort(&stage));
        screen->show();
        // Several turns, because handling one event can queue another for the next turn.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        if (lists != nullptr)
            prepare(*lists, *screen);
        // Gives the changed page, or a sheet opened over it, 300 ms of running event loop to
        // settle.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return nullptr;
    };
}

// The account page with the scripted account changed by `edit` before the flow moves on.
PartFactory accountDeletion(std::function<void(account::ScriptedAccountDetails&)> edit,
                            bool codeStep) {
    // With codeStep false the deletion stops with the password typed; with true it is continued to
    // the step that asks for a code.
    return accountPage<account::AccountScreen>(
        [edit](QWidget& stage) {
            // The account is edited before the screen is constructed, so the screen never starts
            // from the unedited data.
            if (auto* details = qobject_cast<account::ScriptedAccountDetails*>(
                    account::findAccountDetailsPort(&stage)))
                edit(*details);
            return new account::AccountScreen(&stage);
        },
        [codeStep](account::AccountPageFlow& flow) {
            // The order is that of a user: open the deletion, type the password, then continue, so
            // the password is in place when continueDeletion starts.
            flow.tapDeleteAction();
            flow.typePassword("secret-pass");
            if (codeStep)
                platform::launch(&flow, flow.continueDeletion());
        });
}

} // namespace

// The table is built on the first call and kept for the whole run, so references into it stay
// valid. Being a std::map, it is listed in name order. The factories only run when a part is
// chosen, but their arguments are worked out while the table is built, including the membership
// dates counted from the current time.
const std::map<std::string, PartFactory>& snapshotParts() {
    static std::map<std::string, PartFactory> parts{
        {"connection-hero-connected",
         [](QWidget& stage) -> QWidget* {
             auto* hero = new connection::ConnectionHero(&stage);
             // The status is written in here instead of being taken from the tunnel, so this part
             // asks for the connected look whatever tunnel status the caller chose.
             hero->setInputs({"STARTED", false, true, "Connected", "Tap to disconnect", {}});
             auto* column = new QVBoxLayout(&stage);
             column->addWidget(hero);
             return nullptr;
         }},
        {"sign-in-prompt",
         [](QWidget& stage) -> QWidget* {
             shell::PromptDialog dialog;
             dialog.showSecondary = true;
             // The stage is the parent and so deletes the prompt; no pointer needs to be kept.
             new shell::SignInPrompt(std::move(dialog), &stage);
             return nullptr;
         }},
        {"brand-logo",
         [](QWidget& stage) { return centred(stage, new shell::BrandLogo(88, &stage)); }},
        {"nav-button",
         [](QWidget& stage) {
             auto* button = new shell::ShellNavButton(shell::ShellNavButton::Style::headerPill,
                                                      QStringLiteral("shopping_bag"), &stage);
             button->setText(QStringLiteral("Shop"));
             button->setCurrent(true);
             // A fixed size keeps the layout from giving the button its own preferred size.
             button->setFixedSize(140, 44);
             return centred(stage, button);
         }},
        {"landing",
         [](QWidget& stage) -> QWidget* {
             // The scene part-way: two checks ready, two waiting; the stages do not run.
             shell::LandingScreen::Options options;
             // Has to be set before construction, as the options are moved into the screen.
             options.runStages = false;
             auto* landing = new shell::LandingScreen(std::move(options), &stage);
             landing->showCheckDone(shell::LandingCheckId::app, false);
             landing->showCheckDone(shell::LandingCheckId::account, false);
             auto* fill = new QVBoxLayout(&stage);
             fill->setContentsMargins(0, 0, 0, 0);
             fill->addWidget(landing);
             return nullptr;
         }},
        {"login-reset-form", accountPage<account::LoginScreen>(
                                 [](QWidget& stage) { return new account::LoginScreen(&stage); },
                                 [](account::LoginFlow& flow) {
                                     // The address is filled in before the reset form opens, so it
                                     // is already there when the form first shows.
                                     flow.identifier = "user@example.com";
                                     flow.openResetForm();
                                 })},
        {"login-reset-code", accountPage<account::LoginScreen>(
                                 [](QWidget& stage) { return new account::LoginScreen(&stage); },
                                 [](account::LoginFlow& flow) {
                                     flow.identifier = "user@example.com";
                                     flow.openResetForm();
                                     // Both fields get the same text, so a comparison of the two
                                     // cannot hold the request back. The session used for
                                     // snapshots accepts the code request, which lets the flow
                                     // move on to the code step.
                                     flow.newPassword = flow.confirmation = "new-password";
                                     platform::launch(&flow, flow.requestResetCode());
                                 })},
        {"register-email-mode",
         accountPage<account::RegisterScreen>(
             [](QWidget& stage) { return new account::RegisterScreen(false, &stage); },
             [](account::RegisterFlow& flow) {
                 flow.selectMode(account::SignupMode::email);
                 flow.email = "new@example.com";
                 flow.typeInvite("friend-42");
                 flow.setTermsAccepted(false);
                 // The email is assigned as a plain field, which sends no signal, so the change is
                 // announced by hand for the page to pick up.
                 emit flow.changed();
             })},
        {"register-code-step",
         accountPage<account::RegisterScreen>(
             [](QWidget& stage) { return new account::RegisterScreen(false, &stage); },
             [](account::RegisterFlow& flow) {
                 flow.selectMode(account::SignupMode::email);
                 flow.email = "new@example.com";
                 flow.password = flow.confirmation = "password1";
                 platform::launch(&flow, flow.sendCode());
                 // Lets the first request finish, so the resend starts from the code step and not
                 // while the first one is still running.
                 QApplication::processEvents();
                 platform::launch(&flow, flow.resendCode());
             })},
        {"account-guest", accountPage<account::AccountScreen>(
                              [](QWidget& stage) {
                                  if (auto* details =
                                          qobject_cast<account::ScriptedAccountDetails*>(
                                              account::findAccountDetailsPort(&stage))) {
                                      // Changed before the screen below is constructed, so the
                                      // page opens as a guest's without a referral; the empty
                                      // second function then leaves the flow alone.
                                      details->guest = true;
                                      details->referral.clear();
                                  }
                                  return new account::AccountScreen(&stage);
                              },
                              [](account::AccountPageFlow&) {})},
        {"account-delete-password", accountDeletion([](auto&) {}, false)},
        {"account-delete-username",
         accountDeletion([](auto& details) { details.usernameValue = "adalovelace"; }, false)},
        {"account-delete-code", accountDeletion([](auto&) {}, true)},
        {"devices-error", listPage<account::DevicesScreen>([](auto& lists, auto&) {
             // Assigning the field changes nothing on screen by itself; notify tells the page to
             // read the lists again.
             lists.error = "Failed to load devices";
             lists.notify();
         })},
        {"devices-empty", listPage<account::DevicesScreen>([](auto& lists, auto&) {
             lists.deviceList = Json::array();
             lists.notify();
         })},
        {"device-sheet", listPage<account::DevicesScreen>([](auto& lists, auto& screen) {
             // The second device of the sample list, which must therefore hold at least two.
             screen.showDeviceDetails(lists.deviceList[1]);
         })},
        {"orders-pending-empty", listPage<account::OrdersScreen>([](auto& lists, auto&) {
             // With the orders all completed, the pending filter matches none. The page is empty
             // because of the filter, while the list itself still has orders.
             for (Json& order : lists.orderList)
                 order["status"] = "completed";
             lists.setOrderStatusFilter("pending");
         })},
        {"orders-loading", listPage<account::OrdersScreen>([](auto& lists, auto&) {
             // The list is emptied as well as marked as loading, so no orders from the first load
             // remain to be shown.
             lists.orderList = Json::array();
             lists.loading = true;
             lists.notify();
         })},
        {"order-sheet", listPage<account::OrdersScreen>([](auto& lists, auto& screen) {
             screen.showOrderDetails(lists.orderList[1]);
         })},
        {"shop-membership-signed-out", membershipFace(false, std::nullopt)},
        {"shop-membership-none", membershipFace(true, std::nullopt)},
        {"shop-membership-expired",
         membershipFace(true, Json{{"status", "active"}, {"expired_at", "2025-03-04T00:00:00Z"}})},
        {"shop-membership-trial", membershipFace(true, membershipEnding("trial", 5))},
        {"shop-membership-active", membershipFace(true, membershipEnding("active", 12))},
        {"plan-picker",
         [](QWidget& stage) -> QWidget* {
             shop::ScriptedShopSupply sample;
             shop::ScriptedShopSupply::fillSample(sample);
             // Raw products are normalised first and one entry is then turned into the card map
             // the picker takes. Index 4 is the fifth entry, so the sample has to give at least
             // five.
             const Json entries = shop::ProductHelper::normalizeProducts(sample.productList);
             Json card = shop::productCardMap(entries[4]);
             platform::launch(&stage, shop::openPlanPickerSheet(&stage, card, {}));
             return nullptr;
         }},
        {"shop-bonus-cards",
         [](QWidget& stage) -> QWidget* {
             shop::ScriptedShopSupply sample;
             shop::ScriptedShopSupply::fillSample(sample);
             auto* row = new QHBoxLayout(&stage);
             row->setContentsMargins(16, 16, 16, 16);
             // Two columns of the same offers, first as a signed-in user sees them and then signed
             // out. Each new column has no parent until addLayout hands it to the row, and the
             // equal stretch of 1 gives both the same share of the width.
             for (const bool signedIn : {true, false}) {
                 auto* column = new QVBoxLayout();
                 column->setSpacing(12);
                 for (const Json& offer : shop::shopBonusOffers(sample.bonusList))
                     column->addWidget(shop::makeBonusCard(offer, signedIn, {}, &stage));
                 column->addStretch(1);
                 row->addLayout(column, 1);
             }
             return nullptr;
         }},
        {"withdrawal-sheet", withdrawalSheet({})},
        {"withdrawal-sheet-menu",
         withdrawalSheet([](shop::WithdrawalForm& form) { form.chooser()->toggleMenu(); })},
        {"withdrawal-sheet-unsupported", withdrawalSheet([](shop::WithdrawalForm& form) {
             // The result is dereferenced, so "JPY" has to be a currency with a spec, although
             // this part pictures the unsupported case.
             form.selectCurrency(*shop::currencySpecFor("JPY"));
         })},
        {"withdrawal-sheet-errors", withdrawalSheet([](shop::WithdrawalForm& form) {
             // Nothing has been typed, so the submit meets empty fields and brings up their
             // errors.
             platform::launch(&form, form.submitWithdrawalForm());
         })},
        {"wallet-transaction-details",
         [](QWidget& stage) -> QWidget* {
             shop::ScriptedWalletSupply sample;
             shop::ScriptedWalletSupply::fillSample(sample);
             // Index 1 is the second sample transaction; the products are passed along with it.
             platform::launch(&stage, shop::showTransactionDetails(&stage, sample.transactions[1],
                                                                   sample.productList));
             return nullptr;
         }},
        {"referral-overview", referralTab(0)},
        {"referral-rewards", referralTab(1)},
        {"referral-network", referralTab(2)},
        {"referral-earnings", referralTab(3)},
        {"legal-document-sheet",
         [](QWidget& stage) -> QWidget* {
             QString text;
             // The text is put together here, six numbered copies of one paragraph, so the sheet
             // opens without loading a document.
             for (int section = 1; section <= 6; ++section)
                 text += QStringLiteral("%1. Use of the service\nYou may use the service on the "
                                        "devices your plan allows. Keep your account details to "
                                        "yourself; what is done with them is your "
                                        "responsibility.\n\n")
                             .arg(section);
             platform::launch(&stage,
                              account::showLegalTextSheet(&stage, QStringLiteral("Terms of Use"),
                                                          QStringLiteral("description"), text));
             return nullptr;
         }},
        {"referral-share-sheet",
         [](QWidget& stage) -> QWidget* {
             community::openShareSheet(&stage, Json{{"name", "share_bonus"}});
             return nullptr;
         }},
        {"checkout-processing", checkoutFace("processing")},
        {"checkout-select", checkoutFace("select")},
        {"checkout-promo", checkoutFace("promo")},
        {"checkout-card", checkoutFace("card")},
        {"checkout-qr", checkoutFace("qr")},
        {"checkout-polling", checkoutFace("polling")},
        {"checkout-redirecting", checkoutFace("redirecting")},
        {"checkout-success", checkoutFace("success")},
        {"checkout-error", checkoutFace("error")},
        {"shared-layouts", gallerySection(shell::GallerySection::layouts)},
        {"shared-messages", gallerySection(shell::GallerySection::messages)},
        {"shared-inputs", gallerySection(shell::GallerySection::inputs)},
        {"shared-painters", gallerySection(shell::GallerySection::painters)},
        {"shared-visual-parts", gallerySection(shell::GallerySection::visualParts)},
    };
    // A static initialiser runs once, so the support notice parts are added on the first call
    // only; a plain call here would repeat the work each time the table is asked for. It must
    // follow `parts`, which it fills, and the cast to void marks the otherwise unread variable as
    // used.
    static const bool withCommunity = [] {
        addSupportNoticeParts(parts);
        return true;
    }();
    (void)withCommunity;
    return parts;
}

} // namespace corvalin::snapshot
