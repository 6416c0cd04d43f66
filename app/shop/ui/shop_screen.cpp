/*
 * Builds the shop page at its first show and refills its two collapsible sections after the loads
 * it starts. build() looks for a supply, then lays out the header, the membership section and the
 * two panes; the loads are coroutines that end in rebuildSections(), which compares a JSON
 * snapshot of what would be shown with shown_ and replaces the contents when they differ. App
 * activation and route changes first ask loader_ whether a load is due, while pull to refresh
 * forces one. Product taps lead through the plan picker to a purchase, bonus taps to registration,
 * the share details or a claim. products_ stays null while no supply is found, and the content
 * builders need shown_ to be set before they run.
 */
#include "shop/ui/shop_screen.h"

#include "api/api_provider.h"
#include "community/ui/notice_badge.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/responsive_update.h"
#include "shop/product_helper.h"
#include "shop/provider_shop_supply.h"
#include "shop/shop_card_rules.h"
#include "shop/shop_supply.h"
#include "shop/ui/bonus_card.h"
#include "shop/ui/collapsible_section.h"
#include "shop/ui/membership_card.h"
#include "shop/ui/plan_picker.h"
#include "shop/ui/product_card.h"
#include "shop/ui/purchase_entry.h"
#include "shop/ui/share_bonus.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// A rounded box (surface, outline at 20 %) around a centred text or a spinner.
QWidget* noticeBox(QWidget* inner, const char* key, QWidget* parent) {
    const double r = shell::scaleLength(16);
    auto* box = new ThemedBox({[](const ThemeColors& c) { return c.surface; },
                               {},
                               [](const ThemeColors& c) { return withOpacity(c.outline, 0.2); },
                               1,
                               {r, r, r, r}},
                              parent);
    box->setObjectName(key);
    auto* layout = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(24));
    layout->setContentsMargins(pad, pad, pad, pad);
    // The caller makes `inner` without a parent; from here the box owns it.
    inner->setParent(box);
    layout->addWidget(inner, 0, Qt::AlignCenter);
    // The cast gives null for a spinner, so the 60 % tint is applied to a text alone.
    if (auto* label = qobject_cast<QLabel*>(inner))
        box->tint(label, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.6); });
    return box;
}

// The name and the supply pointer are taken by value, so they live in the coroutine's frame across
// the await; a reference to the caller's string could dangle once the coroutine is suspended.
QCoro::Task<> claimBonusFromShop(QWidget* context, QPointer<ShopSupply> supply, std::string name) {
    if (!supply)
        co_return;
    // Taken before the first suspension, while `context` is still known to exist; after the await
    // the raw pointer must not be used.
    QPointer<QWidget> place(context);
    bool claimed = false;
    try {
        auto claim = supply->claimBonus(name);
        claimed = co_await std::move(claim);
    } catch (const std::exception&) {
        // An exception counts as a refused claim, so both end in the same error message.
        claimed = false;
    }
    // The page can be destroyed while the claim runs. Without it there is no widget to look up the
    // texts from or to show a message on, so the result is dropped.
    if (!place)
        co_return;
    const auto& texts = shopTexts(place.data());
    if (claimed) {
        platform::playHaptic(platform::HapticFeedback::mediumImpact);
        shell::showSuccessMessage(place, std::string(texts.bonusClaimedSuccessfully()));
    } else {
        shell::showErrorMessage(place, std::string(texts.failedClaimBonusTryAgain()));
    }
}

} // namespace

// Makes an empty layout and hooks up app activation; the page itself waits for showEvent(), when
// the widget has its place in the tree and can find its supply, texts and router.
ShopScreen::ShopScreen(QWidget* parent, const platform::Timers* timers)
    : QWidget(parent), loader_(timers != nullptr ? *timers : platform::systemTimers()) {
    setObjectName("shop-screen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    onResume();
            });
}

// Defined here because ShopSupply is an incomplete type in the header, and ownSupply_ needs the
// full type to delete it.
ShopScreen::~ShopScreen() = default;

void ShopScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears again; the flag limits building and the
    // first load to the first one.
    if (built_)
        return;
    build();
    // After the first frame: the first load and the service rules.
    QTimer::singleShot(0, this, &ShopScreen::onFirstFrame);
}

void ShopScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new language, or a new place in the tree (a page may be built before the shell that
    // holds it joins the app root, where its language and provider are found).
    const bool moved = event->type() == QEvent::ParentChange;
    // Before the first show there is nothing to replace, so earlier changes are ignored and
    // showEvent() builds with the language and parent found then.
    if (built_ && (event->type() == QEvent::LanguageChange || moved))
        rebuild();
}

// Empties the layout, forgets the pointers into the old page and builds again. It starts no load
// itself: the new page shows what the supply holds. Which sections are open survives in
// productsExpanded_ and bonusesExpanded_.
void ShopScreen::rebuild() {
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Hidden and detached at once, so the old page is neither drawn nor found beside the
            // new one. The deletion is left to the event loop because the event being handled may
            // still involve these widgets.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    // Both pointed into the dropped page. With products_ null, rebuildSections() returns early if
    // build() finds no supply this time; with shown_ empty, the new sections are filled even when
    // the data are the same as before.
    products_ = nullptr;
    bonuses_ = nullptr;
    shown_.reset();
    // build() connects to the router it finds, so an earlier connection from this router is cut
    // first; otherwise one route change would reach onRouteChanged() twice.
    if (QObject* router = shell::findRouter(this))
        disconnect(router, nullptr, this, nullptr);
    build();
}

void ShopScreen::build() {
    // Set even when no supply is found below, so a later parent or language change goes through
    // rebuild() and searches again.
    built_ = true;
    // The scaled lengths below depend on these metrics, so they are updated before the first
    // widget is sized.
    shell::updateResponsiveMetrics(this);
    // A supply found in the tree comes first; failing that, the page wraps the API provider in one
    // of its own. ownSupply_ holds that one and supply_ merely watches it. On a rebuild the
    // assignment destroys the previous own supply, which turns the QPointers to it null.
    supply_ = shell::findApiProvider<ShopSupply>(this);
    if (!supply_) {
        if (auto* provider = shell::findApiProvider(this)) {
            ownSupply_ = std::make_unique<ProviderShopSupply>(*provider);
            supply_ = ownSupply_.get();
        }
    }
    // Without a supply the page is a lone spinner. The return comes before the router connection
    // and the sections, which leaves products_ null for rebuildSections() to test.
    if (!supply_) {
        auto* spinner = new shell::LoadingSpinner(24, std::nullopt, 2.5);
        auto* holder = new QWidget();
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(spinner, 0, Qt::AlignCenter);
        auto* frame = new shell::PageFrame(holder, std::nullopt, this);
        frame->setObjectName("shop-waiting");
        layout()->addWidget(frame);
        return;
    }
    const auto& texts = shopTexts(this);
    if (auto* router = shell::findRouter(this)) {
        connect(router, &shell::Router::locationChanged, this,
                [this](const shell::Location& location) { onRouteChanged(location.text()); });
    }

    // Every part is made inside the page, where it finds the language table and the theme.
    auto* column = new shell::SpacedColumn(16, this);
    // The button runs the same coroutine as the pull gesture further down, for users without a
    // touch screen.
    auto* refresh = new ShopButton(
        {}, "refresh", ShopButton::Style::text, {},
        [this] { platform::launch(this, onPullToRefresh()); }, column);
    refresh->setObjectName("shop-refresh");
    refresh->setToolTip(qs(texts.refresh()));
    refresh->setDesignHeight(40);
    refresh->setFixedWidth(px(shell::scaleLength(44)));
    // The notice bell comes first among the header's actions, as on the dashboard and profile.
    auto* noticeBadge = new community::NoticeBadge();
    noticeBadge->setObjectName("shop-notice-badge");
    column->addChild(new shell::LogoHeader(qs(texts.shop()), {noticeBadge, refresh}, column));

    auto* sections = new shell::SpacedColumn(16, column);
    MembershipActions actions;
    actions.renew = [this](QWidget*) { openRenewPicker(); };
    actions.upgrade = [this](QWidget*) { upgradeTrial(); };
    actions.signIn = [this] { shell::pushTo(this, "/login"); };
    sections->addChild(new MembershipSection(supply_, actions, sections));

    auto* panes = new QWidget(sections);
    panes->setObjectName("shop-sections");
    // The callback writes the user's choice back into the member that the constructor argument
    // reads, so a rebuilt page opens as it was left. At first the products are open and the
    // bonuses closed.
    products_ = new CollapsibleSection(
        qs(texts.oneTimePayment()), productsExpanded_,
        [this](bool open) { productsExpanded_ = open; }, panes);
    products_->setObjectName("shop-products-section");
    bonuses_ = new CollapsibleSection(
        qs(texts.bonus()), bonusesExpanded_, [this](bool open) { bonusesExpanded_ = open; }, panes);
    bonuses_->setObjectName("shop-bonus-section");
    new shell::TwoPaneLayout(products_, bonuses_, 8, 3, 1120, panes);
    sections->addChild(panes);
    column->addChild(sections);

    auto* page = new shell::RefreshablePageFrame(
        column, [this] { return onPullToRefresh(); }, this);
    page->setObjectName("shop-page");
    layout()->addWidget(page);
    // The sections were made empty. shown_ is empty here on a first build and after rebuild()
    // alike, so this call fills them from what the supply holds, without waiting for a load.
    rebuildSections();
}

void ShopScreen::onFirstFrame() {
    platform::launch(this, loadShopData());
    if (supply_) {
        // The lambda captures nothing and gets its values as parameters: the closure object is
        // gone after this statement, while parameters are copied into the coroutine's frame and
        // outlast the suspension.
        platform::launch(this,
                         [](ShopScreen* screen, QPointer<ShopSupply> supply) -> QCoro::Task<> {
                             platform::OwnerGuard guard(screen);
                             auto rules = supply->loadServiceRules();
                             co_await guard(std::move(rules));
                             // The screen is used here without a null check, so the await before
                             // it must stay inside the guard.
                             screen->rebuildSections();
                         }(this, supply_));
    }
    // Set once the first load is launched, not once it has finished.
    loader_.markFirstLoadDone();
}

// Needs a supply. Its caller returns first when products_ is null, and products_ is set only after
// build() has found one.
Json ShopScreen::sectionsShown() const {
    Json cards = Json::array();
    // Anything but an array gives no cards instead of being passed to normalizeProducts().
    if (supply_->products().is_array()) {
        for (const Json& entry : ProductHelper::normalizeProducts(supply_->products()))
            cards.push_back(productCardMap(entry));
    }
    Json offers = Json::array();
    for (Json& offer : shopBonusOffers(supply_->bonuses()))
        offers.push_back(std::move(offer));
    // The flags belong to the compared value because they change the widgets too: with the same
    // offers but signedIn going from false to true, the values differ and the bonus cards are made
    // again.
    return Json{{"loading", supply_->isLoading()},
                {"cards", std::move(cards)},
                {"bonusesLoading", supply_->bonusesLoading()},
                {"offers", std::move(offers)},
                {"signedIn", supply_->isAuthenticated()}};
}

void ShopScreen::rebuildSections() {
    // Null before the first build and while the page shows the waiting spinner.
    if (products_ == nullptr)
        return;
    // A load that brought nothing new leaves the built cards (and the focus and scroll
    // position among them) as they are.
    Json shown = sectionsShown();
    // An empty optional equals no value, so the first call after a build passes this test.
    if (shown_ == shown)
        return;
    // Stored before the contents are made, because productContent() and bonusContent() read the
    // cards and offers from shown_.
    shown_ = std::move(shown);
    products_->setContent(productContent());
    bonuses_->setContent(bonusContent());
}

QWidget* ShopScreen::productContent() {
    const auto& texts = shopTexts(this);
    // Loading comes before the list check, so the spinner shows even when older products are still
    // held.
    if (supply_->isLoading()) {
        auto* holder = new QWidget(products_);
        holder->setObjectName("shop-products-loading");
        auto* layout = new QVBoxLayout(holder);
        const int space = px(shell::scaleLength(40));
        layout->setContentsMargins(0, space, 0, space);
        layout->addWidget(new shell::LoadingSpinner(shell::scaleLength(24), std::nullopt, 2), 0,
                          Qt::AlignCenter);
        return holder;
    }
    const Json& products = supply_->products();
    if (!products.is_array() || products.empty()) {
        auto* text = plainLabel(qs(texts.noProductsAvailable()), nullptr, 14);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        return noticeBox(text, "shop-no-products", products_);
    }
    auto* grid = new QWidget(products_);
    grid->setObjectName("shop-product-grid");
    auto* cells = new shell::ResponsiveGridLayout(grid);
    // The card maps were just made to compare with what was shown.
    for (const Json& card : shown_->at("cards")) {
        // `card` is captured by value: the loop's reference points into shown_, which the next
        // rebuild replaces while a picker opened from this card may still be in use.
        cells->addWidget(makeProductCard(
            card, [this, card] { onProductCardTap(card); }, grid));
    }
    return grid;
}

QWidget* ShopScreen::bonusContent() {
    const auto& texts = shopTexts(this);
    // The bonuses have a loading flag of their own, so one section can show a spinner while the
    // other shows its cards.
    if (supply_->bonusesLoading())
        return noticeBox(new shell::LoadingSpinner(24, std::nullopt, 2.5), "shop-bonuses-loading",
                         bonuses_);
    const Json& offers = shown_->at("offers");
    if (offers.empty()) {
        auto* text = plainLabel(qs(texts.noBonusesAvailable()), nullptr, 14);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        return noticeBox(text, "shop-no-bonuses", bonuses_);
    }
    const bool signedIn = supply_->isAuthenticated();
    auto* list = new shell::SpacedColumn(12, bonuses_);
    list->setObjectName("shop-bonus-list");
    for (const Json& offer : offers) {
        list->addChild(makeBonusCard(
            offer, signedIn, [this, offer] { onBonusCardTap(offer); }, list));
    }
    return list;
}

QCoro::Task<> ShopScreen::loadShopData(bool force) {
    platform::OwnerGuard guard(this);
    auto load = loader_.loadShopData(supply_, force);
    const bool loaded = co_await guard(std::move(load));
    // When the loader reports that nothing was loaded, the sections are left alone without even
    // making a snapshot.
    if (loaded)
        rebuildSections();
}

// Asks the supply for the offers alone. The snapshot still covers both sections, so products that
// changed since the last build appear as well.
QCoro::Task<> ShopScreen::reloadBonuses() {
    if (!supply_)
        co_return;
    platform::OwnerGuard guard(this);
    auto load = supply_->loadBonuses(true);
    co_await guard(std::move(load));
    rebuildSections();
}

QCoro::Task<> ShopScreen::onPullToRefresh() {
    platform::OwnerGuard guard(this);
    if (supply_) {
        // The catalog is awaited before the forced load starts, so the rebuild at the end of
        // loadShopData() already sees it.
        auto catalog = supply_->loadCatalog(true);
        co_await guard(std::move(catalog));
    }
    auto load = loadShopData(true);
    co_await guard(std::move(load));
}

void ShopScreen::onResume() {
    // Activation is signalled to hidden pages too. Such a page loads nothing, and loader_ does not
    // learn of the resume.
    if (!isVisible())
        return;
    switch (loader_.onResume()) {
    case ShopLoader::ResumeAction::nothing:
        return;
    case ShopLoader::ResumeAction::reloadBonuses:
        platform::launch(this, reloadBonuses());
        return;
    case ShopLoader::ResumeAction::loadShopData:
        // Not forced, unlike pull to refresh, so the loader's own rules still apply.
        platform::launch(this, loadShopData());
        return;
    }
}

void ShopScreen::onRouteChanged(const std::string& location) {
    if (!isVisible())
        return;
    if (loader_.onRouteChanged(location))
        platform::launch(this, loadShopData());
}

void ShopScreen::openPlanPicker(Json product) {
    QPointer<ShopSupply> supply = supply_;
    // Made before `product` is moved into the sheet, since the lambda needs its own copy for the
    // purchase. The supply is held as a QPointer, so one destroyed while the sheet is open arrives
    // as null and not as a dangling pointer.
    auto onPurchase = [this, supply, product](int quantity) {
        platform::launch(this, purchaseProduct(this, supply, product, quantity));
    };
    platform::launch(this, openPlanPickerSheet(this, std::move(product), onPurchase));
}

void ShopScreen::onProductCardTap(const Json& card) {
    // The key contains the product's id, so a tap on one card does not block a tap on another.
    if (!shell::allowTap("product_card_" + valueText(card.value("id", Json()))))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    openPlanPicker(card);
}

// Shared by renewing and upgrading, whose buttons name no plan: the picker opens with the highest
// priced product. The two differ in their tap key, which keeps their debouncing apart.
void ShopScreen::openHighestPriced(const char* tapKey) {
    if (!shell::allowTap(tapKey))
        return;
    // The tap is felt even when there are no products, in which case nothing opens.
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (!supply_ || !supply_->products().is_array() || supply_->products().empty())
        return;
    if (const auto entry =
            highestPricedEntry(ProductHelper::normalizeProducts(supply_->products())))
        openPlanPicker(*entry);
}

void ShopScreen::openRenewPicker() {
    openHighestPriced("renew_membership_button");
}

void ShopScreen::upgradeTrial() {
    openHighestPriced("trial_upgrade_button");
}

void ShopScreen::onBonusCardTap(const Json& offer) {
    const std::string name = valueText(offer.value("name", Json("")));
    if (!shell::allowTap("bonus_card_" + name))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    // Asked again at the tap instead of relying on the flag the card was built with, because the
    // sign-in state can change without the sections being rebuilt.
    if (!supply_ || !supply_->isAuthenticated()) {
        shell::pushTo(this, "/register");
        return;
    }
    // This offer is not claimed from here; it opens its details, while other names go to the
    // supply as a claim.
    if (name == "share_bonus")
        showShareBonusDetails(this, supply_, offer);
    else
        platform::launch(this, claimBonusFromShop(this, supply_, name));
}

} // namespace corvalin::shop
