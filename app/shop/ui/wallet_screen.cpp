/*
 * Shows the wallet page, built at its first show from what the supply holds and refilled after
 * each completed load. The frame with its scroll area, pull gesture and holder_ is built once;
 * everything inside is a single widget, content_, which rebuildContent() discards and makes anew
 * after a load, a filter change, a new language or a new parent. What must outlast that is kept in
 * members: the filter, the available amount last shown and the flag of a running withdrawal. The
 * content's callbacks and the coroutines hold the screen through a QPointer and test it, since
 * they may run after it is gone.
 */
#include "shop/ui/wallet_screen.h"

#include "platform/coroutines.h"
#include "platform/test_mode.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/buttons.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"
#include "shop/ui/wallet_balance_card.h"
#include "shop/ui/wallet_transactions.h"
#include "shop/ui/withdrawal_sheet.h"
#include "shop/wallet_flow.h"
#include "shop/wallet_supply.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;

constexpr const char* kLogoAsset = "assets/logo.png";
constexpr int kEntranceMs = 500;
// A design width; makeContent() scales it.
constexpr int kMaxContentWidth = 760;

// The ease-in-out curve cubic (0.42, 0, 0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself, and Qt needs its last segment to end at (1, 1).
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QWidget* headerRow(std::function<void()> onBack, std::function<void()> onRefresh, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    // A box without surface or outline, used for its tint(), which colours the title from the
    // theme.
    auto* row = new ThemedBox({}, parent);
    row->setObjectName("wallet-header");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(shell::scaleLength(12)));
    auto* back = new shell::RoundBackButton(std::move(onBack), row);
    back->setObjectName("wallet-back");
    layout->addWidget(back);
    auto* title = plainLabel(qs(texts.wallet()), row, 22, 700);
    title->setObjectName("wallet-title");
    row->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    layout->addWidget(title, 1);
    auto* refresh =
        new ShopButton({}, "refresh", ShopButton::Style::text, {}, std::move(onRefresh), row);
    refresh->setObjectName("wallet-refresh");
    refresh->setToolTip(qs(texts.refresh()));
    refresh->setDesignHeight(40);
    refresh->setFixedWidth(px(shell::scaleLength(44)));
    layout->addWidget(refresh);
    return row;
}

} // namespace

WalletScreen::WalletScreen(QWidget* parent, platform::Timers* timers)
    : QWidget(parent), timers_(timers != nullptr ? *timers : platform::systemTimers()) {
    setObjectName("wallet-screen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WalletScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (built_)
        return;
    build();
    // Must follow build(), as the effect is put on holder_. Later shows return above and do not
    // fade.
    fadeIn();
    // After the first frame: the wallet and the payout rules.
    QTimer::singleShot(0, this, [this] { platform::launch(this, loadWallet()); });
}

void WalletScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new language, or a new place in the tree where the provider is found.
    if (built_ &&
        (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)) {
        // Looked up before the rebuild, because the content reads its figures from supply_ and a
        // new parent may lead to another supply or to none.
        supply_ = findWalletSupply(this);
        rebuildContent();
    }
}

void WalletScreen::build() {
    built_ = true;
    shell::updateResponsiveMetrics(this);
    supply_ = findWalletSupply(this);
    auto* scroll = new QScrollArea();
    scroll->setObjectName("wallet-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    holder_ = new QWidget();
    holder_->setObjectName("wallet-content-holder");
    auto* centring = new QHBoxLayout(holder_);
    const int side = px(shell::ResponsiveMetrics::pageEdgePadding());
    centring->setContentsMargins(side, px(shell::scaleLength(16)), side,
                                 px(shell::scaleLength(24)));
    // Two equal stretches; rebuildContent() inserts the content between them at index 1, so their
    // number and order matter.
    centring->addStretch(1);
    centring->addStretch(1);
    scroll->setWidget(holder_);
    // QScrollArea::setWidget() turns the background fill on, so it has to be switched off after
    // that call, not before.
    holder_->setAutoFillBackground(false);
    auto* pull = new shell::PullToRefresh(
        scroll, [this] { return loadWallet(); }, kLogoAsset);
    auto* frame = new shell::PageFrame(pull, std::nullopt, this);
    frame->setObjectName("wallet-page");
    layout()->addWidget(frame);
    rebuildContent();
}

// Makes the whole inner page from the supply's present state and the current filter; it changes no
// data and starts no load.
QWidget* WalletScreen::makeContent() {
    QPointer<WalletScreen> self(this);
    auto* content = new QWidget(holder_);
    content->setObjectName("wallet-content");
    content->setMaximumWidth(px(shell::scaleLength(kMaxContentWidth)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(16)));
    column->addWidget(headerRow(
        [self] {
            if (self)
                self->leave();
        },
        [self] {
            if (self)
                platform::launch(self, self->loadWallet());
        },
        content));
    // These defaults are what a page without a supply shows: zero amounts, no wallet id and an
    // empty list that is not loading.
    BalanceFigures figures;
    bool loading = false;
    Json transactions = Json::array();
    Json products = Json::array();
    if (supply_) {
        // The order must match the fields of BalanceFigures. The first three share one type, so
        // swapped amounts would still compile.
        figures = {supply_->walletBalance(), supply_->clearingBalance(),
                   supply_->availableBalance(), supply_->walletId()};
        loading = supply_->isLoading();
        transactions = supply_->walletTransactions();
        products = supply_->products();
    }
    // Kept for runWithdrawal(), so that a withdrawal starts from the amount the user sees.
    shownAvailable_ = figures.available;
    column->addWidget(makeBalanceCard(
        figures,
        [self] {
            if (self)
                self->withdraw();
        },
        content));
    column->addWidget(makeFilterRow(
        filter_,
        [self](WalletFilter next) {
            if (self)
                self->setFilter(next);
        },
        content));
    // The filter is applied to the full list at each build, so going back to a wider filter needs
    // no load.
    column->addWidget(makeTransactionArea(
        loading, filterTransactions(transactions, filter_), products,
        [self](const Json& transaction) {
            // The products are read from the supply at the tap, because the supply may have
            // changed or gone since the content was made.
            if (self)
                platform::launch(self,
                                 showTransactionDetails(self, transaction,
                                                        self->supply_ ? self->supply_->products()
                                                                      : Json::array()));
        },
        content));
    // Keeps the rows at the top when they are shorter than the page.
    column->addStretch(1);
    return content;
}

void WalletScreen::rebuildContent() {
    // Before build() there is no holder to fill.
    if (holder_ == nullptr)
        return;
    shell::updateResponsiveMetrics(this);
    if (content_ != nullptr) {
        // Out of the tree at once (lookups by key find only the new page), deleted once the
        // event that rebuilt it is over.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = makeContent();
    // Centred, as wide as the page allows up to its largest width.
    auto* centring = static_cast<QHBoxLayout*>(holder_->layout());
    // A stretch of 100 against 1 on either side gives the content about 98 % of the width until it
    // reaches its maximum; the side stretches then share the rest. With 1000 px inside and a
    // maximum of 760, 120 px remain on each side.
    centring->insertWidget(1, content_, 100);
    content_->show();
}

void WalletScreen::fadeIn() {
    if (platform::animationsOff())
        return;
    // The effect sits on holder_ and not on content_, so a rebuild during the fade does not
    // interrupt it. The holder owns the effect and is the animation's parent, so both go with it
    // if the page closes early.
    auto* effect = new QGraphicsOpacityEffect(holder_);
    effect->setOpacity(0);
    holder_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", holder_);
    fade->setDuration(kEntranceMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(easeInOut());
    // The effect goes once the page stands: it would cost every later paint.
    connect(fade, &QPropertyAnimation::finished, holder_,
            [holder = holder_] { holder->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> WalletScreen::loadWallet() {
    QPointer<WalletScreen> self(this);
    auto load = loadWalletAndRules(supply_, timers_);
    co_await std::move(load);
    // The screen may be gone after the await. Unlike the shop page, this one rebuilds without
    // comparing old and new data.
    if (self)
        self->rebuildContent();
}

WalletSupply* WalletScreen::supply() const {
    return supply_;
}

// Works on the transactions already held; nothing is loaded.
void WalletScreen::setFilter(WalletFilter filter) {
    filter_ = filter;
    rebuildContent();
}

void WalletScreen::withdraw() {
    // One withdrawal at a time: a second tap while the checks run or the sheet is open would
    // open a second sheet.
    if (withdrawing_)
        return;
    // Set before the launch, so a second tap is refused from the moment the first one is accepted.
    withdrawing_ = true;
    platform::launch(this, runWithdrawal());
}

// Hands the shown amount to startWithdrawal() together with a callback that reloads the wallet.
// The reload is launched and not awaited, so it does not keep the withdraw button blocked.
QCoro::Task<> WalletScreen::runWithdrawal() {
    QPointer<WalletScreen> self(this);
    auto run = startWithdrawal(
        this, shownAvailable_,
        [self] {
            if (self)
                platform::launch(self, self->loadWallet());
        },
        timers_);
    co_await std::move(run);
    // Lets the next withdrawal start once this run has ended.
    if (self)
        self->withdrawing_ = false;
}

void WalletScreen::leave() {
    // The back button gave its haptic tap already.
    shell::popRoute(this);
}

} // namespace corvalin::shop
