/*
 * Assembles the referral page, with its header, tab bar and four scrollable tabs, and keeps it in
 * step with the referral services. Building waits for the first show event; a language change or a
 * move in the widget tree after that tears the page down and builds it again. Data flows one way:
 * a load or refresh goes through the sections object, the services emit changed, and a rebuild
 * queued on the event loop replaces the visible tab's content. A dirty flag per tab lets hidden
 * tabs wait until they are selected. The current tab and the earnings period live on the screen
 * itself, so they survive these rebuilds.
 */
#include "community/ui/referral_screen.h"

#include "community/referral_sections.h"
#include "community/referral_services.h"
#include "community/ui/earnings_tab.h"
#include "community/ui/invite_tab.h"
#include "community/ui/network_tab.h"
#include "community/ui/referral_actions.h"
#include "community/ui/referral_parts.h"
#include "community/ui/referral_tab_bar.h"
#include "community/ui/rewards_tab.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/buttons.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "texts/app_localizations.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::community {
namespace {

using shop::px;

constexpr int kEntranceMs = 500;
constexpr int kSideBySideFrom = 720; // narrower: the invitation cards stack
constexpr int kPageMaxWidth = 1180;

QScrollArea* tabScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport leaves its background unpainted so that the page behind it shows.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The tab's parts top to bottom, centred and at most the page's width.
QWidget* tabColumn(const std::vector<QWidget*>& parts, double gap, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, px(shell::scaleLength(16)), 0, px(shell::scaleLength(24)));
    auto* inner = new QWidget(holder);
    inner->setMaximumWidth(kPageMaxWidth);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(gap)));
    for (QWidget* part : parts) {
        // A null entry is skipped, so a caller can pass an optional part without testing it.
        if (part != nullptr)
            column->addWidget(part);
    }
    // The stretch takes the spare height, which keeps the parts at the top of a tab taller than
    // its content.
    column->addStretch(1);
    outer->addWidget(inner);
    return holder;
}

// A cubic Bézier timing curve from (0, 0) to (1, 1) through the two control points.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

// A null timers argument selects the system timers. Just an empty layout is made here; the
// pointers to the page's parts stay unset until the first show.
ReferralScreen::ReferralScreen(QWidget* parent, platform::Timers* timers)
    : QWidget(parent), timers_(timers != nullptr ? *timers : platform::systemTimers()) {
    setObjectName("referral-screen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ReferralScreen::~ReferralScreen() = default;

void ReferralScreen::clear() {
    // The services can outlive this page, and build connects to them again. Without the disconnect
    // each rebuild would add another connection and a change would be handled several times.
    if (services_)
        disconnect(services_, nullptr, this, nullptr);
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // The old page is hidden at once but deleted later, since one of its own widgets may
            // still be on the call stack. Deleting the layout item does not delete its widget.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    delete sections_;
    delete actions_;
    // The other methods test these pointers to learn whether a page exists, so they must be null
    // before control returns to the event loop. A build that finds no services leaves them null.
    sections_ = nullptr;
    actions_ = nullptr;
    page_ = nullptr;
    tabBar_ = nullptr;
    content_ = nullptr;
    tabs_ = nullptr;
    scrolls_ = {};
}

void ReferralScreen::build() {
    shell::updateResponsiveMetrics(this);
    services_ = findReferralServices(this);
    const auto& texts = referralTexts(this);
    // Without services the page is one notice. The sections, tabs and content stay null, which
    // turns loading, refreshing and tab selection into no-ops.
    if (!services_) {
        auto* holder = new QWidget(this);
        holder->setObjectName("referral-service-unavailable");
        auto* column = new QVBoxLayout(holder);
        column->addStretch(1);
        auto* icon = new QLabel(shell::glyphText(shell::glyph::kExclamationCircle), holder);
        icon->setFont(shell::iconGlyphFont(48));
        icon->setAlignment(Qt::AlignCenter);
        icon->setEnabled(false);
        column->addWidget(icon);
        auto* text = shop::plainLabel(qtext(texts.serviceUnavailable()), holder, 14);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
        layout()->addWidget(new shell::PageFrame(holder, std::nullopt, this));
        return;
    }
    // Both helpers are children of this screen, yet clear deletes them explicitly because a
    // rebuild makes new ones while the screen lives on.
    sections_ = new ReferralSections(services_, this);
    actions_ = new ReferralActions(this, services_, timers_);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    const int edge = px(shell::scaleLength(24));
    column->setContentsMargins(edge, px(shell::scaleLength(16)), edge, 0);
    column->setSpacing(px(shell::scaleLength(12)));

    // Header: back, the title, refresh.
    auto* header = new QHBoxLayout();
    header->setSpacing(px(shell::scaleLength(12)));
    // The button plays its own haptic tap, then the page closes.
    auto* back = new shell::RoundBackButton([this] { shell::popRoute(this); }, body);
    back->setObjectName("referral-back");
    header->addWidget(back);
    auto* title = shop::plainLabel(qtext(texts.referral()), body, 22, 700);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    title->setFont(titleFont);
    title->setObjectName("referral-title");
    header->addWidget(title, 1);
    auto* refreshButton = new shop::ShopButton(
        {}, "autorenew", shop::ShopButton::Style::text, {},
        [this] { platform::launch(this, refresh()); }, body);
    refreshButton->setObjectName("referral-refresh");
    refreshButton->setToolTip(qtext(texts.refresh()));
    refreshButton->setDesignHeight(40);
    refreshButton->setFixedWidth(px(shell::scaleLength(44)));
    header->addWidget(refreshButton);
    column->addLayout(header);

    tabBar_ = new ReferralTabBar(
        {qtext(texts.overview()), qtext(texts.rewards()), qtext(texts.network()),
         qtext(texts.earnings())},
        [this](int index) { selectTab(index); }, body);
    // On a rebuild the current tab may not be the first, so the new bar is told which one to mark.
    tabBar_->setCurrent(current_);
    column->addWidget(tabBar_);

    content_ = new QStackedWidget(body);
    content_->setObjectName("referral-content");
    auto* spinnerHolder = new QWidget(content_);
    spinnerHolder->setObjectName("referral-loading");
    auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
    spinnerLayout->addWidget(new shell::LoadingSpinner(24, std::nullopt, 2.5, spinnerHolder), 0,
                             Qt::AlignCenter);
    // The order of insertion matters: rebuildContent addresses the spinner as index 0 and the tabs
    // as index 1.
    content_->addWidget(spinnerHolder);
    tabs_ = new QStackedWidget(content_);
    tabs_->setObjectName("referral-tabs");
    // The loop index is the tab number used throughout: 0 invitation, 1 rewards, 2 network, 3
    // earnings. It must match the order of the titles given to the tab bar. The stack holds the
    // pull-to-refresh wrappers, while scrolls_ keeps the scroll areas inside them, whose content
    // is replaced.
    for (int i = 0; i < 4; ++i) {
        scrolls_[static_cast<std::size_t>(i)] = tabScroll(nullptr);
        scrolls_[static_cast<std::size_t>(i)]->setObjectName(
            QStringLiteral("referral-page-%1").arg(i));
        auto* pull = new shell::PullToRefresh(
            scrolls_[static_cast<std::size_t>(i)], [this] { return refresh(); }, shell::kLogoAsset,
            shell::PullToRefresh::Indicator::logo, tabs_);
        tabs_->addWidget(pull);
    }
    content_->addWidget(tabs_);
    column->addWidget(content_, 1);

    page_ = new shell::PageFrame(body, std::nullopt, this);
    page_->setObjectName("referral-page");
    layout()->addWidget(page_);
    dirty_ = {true, true, true, true};
    // The pane arrangement is settled before rebuildContent, because building the invitation tab
    // reads it.
    sideBySide_ = invitePanesSideBySide();
    connect(services_, &ReferralServices::changed, this, [this] { scheduleRebuild(); });
    rebuildContent();
}

void ReferralScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShown_)
        return;
    // Built once it is in its place, where it finds the language table and the provider.
    build();
    // The flag is set after build, so parent or language changes that arrive before the first
    // build ends are ignored by changeEvent instead of starting a second one. The entrance follows
    // because it needs the tabs that build made.
    firstShown_ = true;
    startEntrance();
    // After the first frame: the invitation tab's data.
    QTimer::singleShot(0, this, [this] { platform::launch(this, loadSection(current_)); });
}

void ReferralScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool side = invitePanesSideBySide();
    // Only crossing the threshold counts: with animations enabled, going from 719 to 720 wide
    // switches to two panes, while going from 720 to 900 does nothing. If another tab is showing,
    // the invitation tab is just marked and gets rebuilt when it is selected.
    if (side != sideBySide_ && tabs_ != nullptr) {
        sideBySide_ = side;
        dirty_[0] = true;
        if (current_ == 0)
            rebuildTab(0);
    }
}

void ReferralScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new language, or a new place in the tree (a page may be built before the shell that
    // holds it joins the app root).
    const bool moved = event->type() == QEvent::ParentChange;
    if (firstShown_ && (event->type() == QEvent::LanguageChange || moved)) {
        // The old page has to go before build adds a new one to the same layout. The new tabs
        // start empty and dirty, and the section on show is asked for again.
        clear();
        build();
        platform::launch(this, loadSection(current_));
    }
}

bool ReferralScreen::invitePanesSideBySide() const {
    return shell::animationsEnabled() && width() >= kSideBySideFrom;
}

QCoro::Task<> ReferralScreen::loadSection(int index, bool forceRefresh) {
    if (sections_ == nullptr)
        co_return;
    QPointer<ReferralSections> sections(sections_);
    co_await sections->loadSection(index, forceRefresh);
}

QCoro::Task<> ReferralScreen::refresh() {
    if (sections_ == nullptr)
        co_return;
    platform::OwnerGuard guard(this);
    auto run = sections_->refresh(current_);
    // The wait passes through the guard because the screen may be closed meanwhile; the lines
    // below touch its members. A refresh can alter what any tab shows, so all four are marked, and
    // the visible one is rebuilt now.
    co_await guard(std::move(run));
    dirty_ = {true, true, true, true};
    rebuildContent();
}

void ReferralScreen::selectTab(int index) {
    // The index goes straight into arrays of four, so anything outside 0 to 3 is dropped here, as
    // is a call made while no page exists. Choosing the current tab again is not filtered out and
    // asks for its data again.
    if (index < 0 || index >= 4 || tabs_ == nullptr)
        return;
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    current_ = index;
    tabBar_->setCurrent(index);
    onTabChanged();
}

void ReferralScreen::onTabChanged() {
    // A stale tab is rebuilt before it is brought forward, so old content does not flash up. It
    // shows the data at hand first; what the load then changes arrives through the services'
    // signal.
    if (dirty_[static_cast<std::size_t>(current_)])
        rebuildTab(current_);
    tabs_->setCurrentIndex(current_);
    platform::launch(this, loadSection(current_));
}

void ReferralScreen::setEarningsPeriod(std::string period) {
    // Choosing the same period again would otherwise rebuild the tab for nothing.
    if (period == period_)
        return;
    period_ = std::move(period);
    // Rebuilt after the chooser's own signal has returned.
    dirty_[3] = true;
    QTimer::singleShot(0, this, [this] {
        // Both conditions are checked when the timer fires. If the user has left the tab, the flag
        // stays set and the next selection rebuilds it; if another rebuild came first, the flag is
        // already clear.
        if (current_ == 3 && dirty_[3])
            rebuildTab(3);
    });
}

void ReferralScreen::scheduleRebuild() {
    // Several changes in one turn of the event loop rebuild once.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the work starts, so a change signalled during the rebuild
        // queues another one rather than being lost.
        rebuildPending_ = false;
        dirty_ = {true, true, true, true};
        rebuildContent();
    });
}

void ReferralScreen::rebuildContent() {
    if (!services_ || content_ == nullptr)
        return;
    // The spinner is for a first load with nothing to show. Once a code or some records exist, a
    // later load leaves the tabs visible. While waiting, no tab is built and the dirty flags stay
    // set for the rebuild that follows.
    const bool waiting = services_->isLoading() && services_->referralCode().empty() &&
                         services_->referralRecords().empty();
    content_->setCurrentIndex(waiting ? 0 : 1);
    if (waiting)
        return;
    rebuildTab(current_);
    tabs_->setCurrentIndex(current_);
}

void ReferralScreen::rebuildTab(int index) {
    QScrollArea* scroll = scrolls_.at(static_cast<std::size_t>(index));
    if (scroll == nullptr || !services_)
        return;
    const int offset = scroll->verticalScrollBar()->value();
    // Taking the old content out first keeps setWidget from deleting it on the spot; it is deleted
    // later, since the rebuild may have been started from one of its own controls.
    QWidget* old = scroll->takeWidget();
    if (index == 0)
        actions_->setShareCard(nullptr);
    QWidget* content = buildTabContent(index);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on; the page shows through
    if (old != nullptr)
        old->deleteLater();
    // The reader's position is put back after the swap. The scroll bar limits the value to its
    // range, so shorter content ends at its own bottom.
    scroll->verticalScrollBar()->setValue(offset);
    dirty_[static_cast<std::size_t>(index)] = false;
}

QWidget* ReferralScreen::buildTabContent(int index) {
    // Every part is made inside the page, where it finds the language table and the theme.
    QWidget* place = scrolls_.at(static_cast<std::size_t>(index));
    const ReferralServices& services = *services_;
    switch (index) {
    case 0: {
        QWidget* invite = buildInviteCard(services, *actions_, place);
        QWidget* poster = buildPosterCard(services, *actions_, timers_, place);
        auto* panes = new QWidget(place);
        panes->setObjectName("referral-invite-panes");
        // The poster is a card to pass on, not a banner: never wider than 360.
        if (poster != nullptr)
            poster->setMaximumWidth(px(shell::scaleLength(360)));
        if (sideBySide_) {
            auto* row = new QHBoxLayout(panes);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(px(shell::scaleLength(16)));
            row->addWidget(invite, 1);
            if (poster != nullptr)
                row->addWidget(poster);
        } else {
            auto* stack = new QVBoxLayout(panes);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(px(shell::scaleLength(16)));
            stack->addWidget(invite);
            if (poster != nullptr) {
                auto* centred = new QHBoxLayout();
                centred->addStretch(1);
                // Stretches of 1, 100 and 1 give the poster nearly the full width until it meets
                // its maximum: in 306 it gets about 300. Beyond the maximum the two outer
                // stretches share the rest equally and keep it centred.
                centred->addWidget(poster, 100);
                centred->addStretch(1);
                stack->addLayout(centred);
            }
        }
        return tabColumn({panes}, 16, place);
    }
    case 1: {
        std::vector<QWidget*> parts;
        // Without a commission rate the card is left out and the tier parts move up to the top.
        if (const auto percent = services.commissionRatePercent())
            parts.push_back(buildCommissionRateCard(*percent, place));
        const auto tiers = buildTierProgress(services, place);
        parts.insert(parts.end(), tiers.begin(), tiers.end());
        return tabColumn(parts, 12, place);
    }
    case 2:
        return tabColumn({buildDownlineList(services, place)}, 16, place);
    default:
        return tabColumn(
            {buildEarningsCard(
                 services, period_,
                 [this](std::string period) { setEarningsPeriod(std::move(period)); }, place),
             buildCommissionHistory(services, place)},
            20, place);
    }
}

void ReferralScreen::startEntrance() {
    if (!shell::animationsEnabled() || tabs_ == nullptr)
        return;
    // The tabs become the owner of the effect and start fully transparent, so they do not appear
    // at full strength before the first animation step.
    auto* effect = new QGraphicsOpacityEffect(tabs_);
    effect->setOpacity(0);
    tabs_->setGraphicsEffect(effect);
    entrance_ = new QVariantAnimation(this);
    entrance_->setDuration(kEntranceMs);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    // The lambdas hold a guarded pointer because a rebuild can delete these tabs while the
    // animation, a child of the screen, is still running.
    QPointer<QStackedWidget> tabs(tabs_);
    const QMargins rest = tabs_->contentsMargins();
    const QEasingCurve fadeCurve = cubicCurve(0.0, 0.0, 0.58, 1.0);
    const QEasingCurve slideCurve = cubicCurve(0.215, 0.61, 0.355, 1.0);
    connect(entrance_, &QVariantAnimation::valueChanged, this,
            [this, tabs, rest, fadeCurve, slideCurve](const QVariant& v) {
                if (!tabs)
                    return;
                const double t = v.toDouble();
                // Only the invitation and rewards tabs enter; the entrance runs once, at creation.
                const bool entering = current_ <= 1;
                // The fade uses the first 0.6 of the run: at t = 0.3 its curve is fed 0.5, and
                // from t = 0.6, or 300 ms, it is complete. The current tab is read at each step,
                // so switching to the network or earnings tab midway shows it at full opacity.
                if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(tabs->graphicsEffect()))
                    fade->setOpacity(entering ? fadeCurve.valueForProgress(std::min(1.0, t / 0.6))
                                              : 1.0);
                // The slide is an extra top margin that shrinks from 30 to 0 over the whole run.
                // It is added to the margins saved at the start, not to the present ones, so the
                // steps do not add up.
                const int slide = entering ? px(30.0 * (1.0 - slideCurve.valueForProgress(t))) : 0;
                tabs->setContentsMargins(rest.left(), rest.top() + slide, rest.right(),
                                         rest.bottom());
            });
    connect(entrance_, &QVariantAnimation::finished, this, [tabs, rest] {
        if (!tabs)
            return;
        // Clearing the effect deletes it, and the tabs are painted directly again. The saved
        // margins are restored exactly.
        tabs->setGraphicsEffect(nullptr);
        tabs->setContentsMargins(rest);
    });
    entrance_->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corvalin::community
