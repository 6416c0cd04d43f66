/*
 * Runs the profile page. On its first show, attach finds the services and the cache store, creates
 * the controller, connects the change signals and sets up a lasting body; rebuild then replaces
 * the content inside that body as a whole, and the build methods make it from the state of the
 * moment. Changes to services, store or language, and actions such as a refresh or a logout, lead
 * to scheduleRebuild, which folds them into one queued rebuild. Without services the page shows
 * just a message, and there is neither controller nor body.
 */
#include "account/ui/profile_screen.h"

#include "account/profile_controller.h"
#include "account/ui/membership_card.h"
#include "account/ui/profile_dialogs.h"
#include "account/ui/profile_ui_helpers.h"
#include "account/ui/settings_entry.h"
#include "account/ui/theme_language_controls.h"
#include "backend/cache_store.h"
#include "community/support_rules.h"
#include "community/ui/notice_badge.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/timers.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/cards.h"
#include "shell/ui/expandable_tile.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace corvalin::account {

using shell::scaleLength;
using namespace std::chrono_literals;

namespace {

// Set through ProfileScreen::setTimers and shared by all profile pages; null means the system
// timers. It is not owned, so the timers must outlive their use here or be reset to null first.
platform::Timers* gTimers = nullptr;
// Under test timers the page debounces on their clock; otherwise the app-wide table serves.
std::unique_ptr<shell::TapDebouncer> gTestDebouncer;

platform::Timers& profileTimers() {
    return gTimers != nullptr ? *gTimers : platform::systemTimers();
}

// Tells whether a tap on this key may go ahead. Keys are counted apart, so opening the logout
// question does not block its confirm button; the window is 500 ms unless the caller gives
// another.
bool allowProfileTap(const std::string& key,
                     std::chrono::milliseconds window = std::chrono::milliseconds(500)) {
    return gTestDebouncer ? gTestDebouncer->allowTap(key, window) : shell::allowTap(key, window);
}

// A dot on the support entry while a cached ticket holds a support answer not yet seen.
bool hasUnreadSupportReply(backend::CacheStore* store) {
    // Works from the cached tickets and seen times alone; without a store there is no dot.
    return store != nullptr &&
           community::anyUnreadAdminReply(store->supportTickets(), store->ticketSeenTimes());
}

// Puts the children under a header in the order given and adopts them, so callers can create
// entries without a parent. The key becomes the box's object name.
QWidget* section(const QString& title, const std::vector<QWidget*>& children, QWidget* parent,
                 const char* key) {
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(key));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(scaleLength(10)));
    column->addWidget(new shell::SectionHeader(title, box));
    for (QWidget* child : children) {
        child->setParent(box);
        column->addWidget(child);
    }
    return box;
}

// The page body without a provider: only the message, centred.
QWidget* serviceUnavailablePage(QWidget* parent) {
    auto* message = plainLabel(qs(profileTexts(parent).serviceUnavailable()), nullptr,
                               "profile-service-unavailable");
    message->setAlignment(Qt::AlignCenter);
    return new shell::PageFrame(message, std::nullopt, parent);
}

} // namespace

// Two flags for the guide: showLoginGuide_ holds what was last asked for, guideActive_ whether a
// newly built guest tile should still run it. A tap on the tile clears only the second.
ProfileScreen::ProfileScreen(bool showLoginGuide, QWidget* parent)
    : QWidget(parent), showLoginGuide_(showLoginGuide), guideActive_(showLoginGuide) {
    setObjectName(QStringLiteral("profile-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ProfileScreen::~ProfileScreen() = default;

// To take full effect this has to run before a page is first shown: attach hands the timers to the
// controller once, so a later call changes just the debouncing.
void ProfileScreen::setTimers(platform::Timers* timers) {
    gTimers = timers;
    gTestDebouncer = timers != nullptr ? std::make_unique<shell::TapDebouncer>(*timers) : nullptr;
}

bool ProfileScreen::guideRunning() const {
    // False while signed in, because buildContent then sets the tile to null.
    return guestTile_ && guestTile_->guideRunning();
}

void ProfileScreen::setShowLoginGuide(bool show) {
    // Repeating the same value changes nothing, so a guide the user has ended by tapping the tile
    // does not start again; that takes a false followed by a true.
    if (show == showLoginGuide_)
        return;
    showLoginGuide_ = show;
    guideActive_ = show;
    if (guestTile_)
        guestTile_->setGuide(show);
}

void ProfileScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come each time the page returns to view; the flag keeps a second one from adding
    // another controller, body and set of connections.
    if (!attached_)
        attach();
}

void ProfileScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before attach there is nothing to translate, and attach builds with the texts of its time.
    if (event->type() == QEvent::LanguageChange && attached_)
        scheduleRebuild();
}

// Runs once the page sits in the app's tree, where the provider and the store are found.
void ProfileScreen::attach() {
    // Set before the search for services, so a page that found none keeps its message and does not
    // attach again at the next show.
    attached_ = true;
    shell::updateResponsiveMetrics(this);
    services_ = findProfileServices(this);
    store_ = shell::findCacheStore(this);
    if (!services_) {
        layout()->addWidget(serviceUnavailablePage(this));
        return;
    }
    controller_ = new ProfileController(services_, store_, profileTimers(), this);
    // Connected with the page as the receiver, so Qt drops the connections when the page is
    // destroyed.
    connect(services_, &ProfileServices::changed, this, &ProfileScreen::scheduleRebuild);
    if (store_)
        connect(store_, &backend::CacheStore::changed, this, &ProfileScreen::scheduleRebuild);

    // The body stays for as long as the page does and rebuild swaps just the content in it, so the
    // frame and its refresh callback are set up once.
    body_ = new QWidget();
    body_->setObjectName(QStringLiteral("profile-body"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* frame = new shell::RefreshablePageFrame(
        body_, [this] { return refresh(); }, this);
    layout()->addWidget(frame);
    rebuild();
}

// Rebuilds on the next turn of the event loop: a change seen while a control of the old
// content is still handling its tap must not delete that control under it.
void ProfileScreen::scheduleRebuild() {
    // One queued rebuild covers all changes until it runs: when services and store both report in
    // the same turn, the first call queues it and the second returns here.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    // The page is the call's context, so Qt discards the queued call if the page is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before rebuilding, so a change reported during the rebuild queues another one
            // instead of being lost.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void ProfileScreen::rebuild() {
    // Without services attach makes no body, yet a language change still leads here.
    if (body_ == nullptr)
        return;
    // The build methods turn scaled lengths into fixed widget sizes, so the metrics are updated
    // before they run.
    shell::updateResponsiveMetrics(this);
    if (content_ != nullptr) {
        // Hidden at once so old and new content are not seen together; the deletion waits for the
        // event loop, as a control in it may still be in use.
        content_->hide();
        content_->deleteLater();
    }
    content_ = buildContent(body_);
    body_->layout()->addWidget(content_);
}

// Being signed in decides three things: the membership area or the guest tile with its links, the
// logout entry here, and the rating entry in the about section.
QWidget* ProfileScreen::buildContent(QWidget* parent) {
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("profile-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(scaleLength(20)));
    column->addWidget(buildHeader(content));

    const bool signedIn = services_->isAuthenticated();
    ProfileNavigation navigation;
    QPointer<ProfileScreen> self(this);
    navigation.open = [self](std::string_view route) {
        if (self)
            shell::pushTo(self, route);
    };
    navigation.copyId = [self](const std::string& fullId) {
        if (self)
            self->copyUid(fullId);
    };
    if (signedIn) {
        column->addWidget(
            makeMembershipArea(membershipCardData(*services_, content), navigation, content));
        // The previous tile is deleted with the old content, so guideRunning and setShowLoginGuide
        // must not find it any more.
        guestTile_ = nullptr;
    } else {
        auto* tile = new GuestTile(
            guideActive_,
            [self] {
                if (!self)
                    return;
                // Cleared before leaving for the login page, so a later rebuild makes the tile
                // without its guide.
                self->guideActive_ = false;
                if (auto* router = shell::findRouter(self))
                    router->go("/login");
            },
            content);
        guestTile_ = tile;
        column->addWidget(tile);
        column->addWidget(makeSignedOutLinks(navigation, content));
    }

    auto* first = new QWidget(content);
    auto* firstColumn = new QVBoxLayout(first);
    firstColumn->setContentsMargins(0, 0, 0, 0);
    firstColumn->setSpacing(px(scaleLength(20)));
    firstColumn->addWidget(buildSettingsSection(first));
    firstColumn->addWidget(buildAboutSection(first));
    // The stretch takes up spare height, so the sections stay at the top when the other column is
    // longer.
    firstColumn->addStretch();

    auto* second = new QWidget(content);
    auto* secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(0, 0, 0, 0);
    secondColumn->setSpacing(px(scaleLength(16)));
    secondColumn->addWidget(buildPrivacySection(second));
    if (signedIn) {
        QWidget* logout = buildLogoutEntry(second);
        logout->setMaximumWidth(px(scaleLength(340)));
        secondColumn->addWidget(logout, 0, Qt::AlignLeading);
    }
    secondColumn->addStretch();

    auto* columns = new QWidget(content);
    columns->setObjectName(QStringLiteral("profile-columns"));
    new shell::TwoPaneLayout(first, second, 6, 5, 780, columns);
    column->addWidget(columns);
    column->addStretch();
    return content;
}

QWidget* ProfileScreen::buildHeader(QWidget* parent) {
    const auto& t = profileTexts(parent);
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("profile-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = plainLabel(qs(t.profile()), header, "profile-title");
    title->setFont(shell::sizedFont(header, shell::scaleFontSize(24), 800));
    setTextColour(title, shell::themeOf(this).colors().onSurface);
    row->addWidget(title, 1);
    auto* badge = new community::NoticeBadge(header);
    badge->setObjectName(QStringLiteral("profile-notice-badge"));
    row->addWidget(badge);
    auto* refreshButton = new QToolButton(header);
    refreshButton->setObjectName(QStringLiteral("profile-refresh-button"));
    refreshButton->setToolTip(qs(t.refresh()));
    refreshButton->setAutoRaise(true);
    refreshButton->setFont(shell::materialIconFont(shell::scaleIconSize(22)));
    // The button's text is an icon name, which the Material icon font set above draws as its
    // glyph.
    refreshButton->setText(QStringLiteral("refresh"));
    refreshButton->setCursor(Qt::PointingHandCursor);
    connect(refreshButton, &QToolButton::clicked, this,
            [this] { platform::launch(this, refresh()); });
    row->addWidget(refreshButton);
    return header;
}

QWidget* ProfileScreen::buildSettingsSection(QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(scaleLength(12)));
    // Without a store the card is told the theme is light, whatever the one in force.
    const bool shownDark = store_ != nullptr && shell::themeOf(this).isDark();
    // Both cards get the same stretch factor, so they share the row's width evenly.
    row->addWidget(new ThemeSwitchCard(store_, shownDark, pair), 1);
    row->addWidget(makeLanguageCard(store_, pair), 1);
    return section(qs(profileTexts(parent).settings()), {pair}, parent, "profile-settings-section");
}

QWidget* ProfileScreen::buildPrivacySection(QWidget* parent) {
    const auto& t = profileTexts(parent);
    QPointer<ProfileScreen> self(this);
    auto* terms = new SettingsEntry({QStringLiteral("profile-terms-entry"),
                                     QStringLiteral("menu_book"), qs(t.termsOfUse()), [self] {
                                         if (self)
                                             self->showLegalDocument(LegalDocument::termsOfUse);
                                     }});
    auto* privacy =
        new SettingsEntry({QStringLiteral("profile-privacy-entry"), QStringLiteral("shield"),
                           qs(t.privacyPolicy()), [self] {
                               if (self)
                                   self->showLegalDocument(LegalDocument::privacyPolicy);
                           }});
    // Stays null when nothing is unread. Otherwise the dot and a chevron sit side by side in one
    // widget, which is handed to the entry as its trailing part.
    QWidget* trailing = nullptr;
    if (hasUnreadSupportReply(store_)) {
        trailing = new QWidget();
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(scaleLength(8)));
        auto* dot = new QLabel(trailing);
        dot->setObjectName(QStringLiteral("profile-support-unread-dot"));
        dot->setFixedSize(px(scaleLength(8)), px(scaleLength(8)));
        row->addWidget(dot);
        row->addWidget(makeEntryChevron(trailing));
    }
    auto* support = new SettingsEntry({QStringLiteral("profile-support-entry"),
                                       QStringLiteral("support_agent"), qs(t.support()),
                                       [self] {
                                           if (self)
                                               self->openSupport();
                                       },
                                       trailing});
    return section(qs(t.privacyAndSupport()), {terms, privacy, support}, parent,
                   "profile-privacy-section");
}

QWidget* ProfileScreen::buildAboutSection(QWidget* parent) {
    const auto& t = profileTexts(parent);
    QPointer<ProfileScreen> self(this);
    // Shown in the order they are added: the rating entry when signed in, then the homepage, then
    // the about tile.
    std::vector<QWidget*> entries;
    if (services_->isAuthenticated()) {
        entries.push_back(new SettingsEntry({QStringLiteral("profile-rate-speed-entry"),
                                             QStringLiteral("speed"), qs(t.rateTheSpeed()), [self] {
                                                 if (self)
                                                     openRatingDialog(self);
                                             }}));
    }
    entries.push_back(new SettingsEntry({QStringLiteral("profile-homepage-entry"),
                                         QStringLiteral("public"), qs(t.homepage()), [self] {
                                             if (self)
                                                 self->openHomepage();
                                         }}));

    // The about body: the logo, the app name and version, the description.
    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(px(scaleLength(10)));
    auto* top = new QHBoxLayout();
    auto* logo = new QLabel(body);
    const int logoSize = px(scaleLength(40));
    logo->setPixmap(QPixmap::fromImage(
        shell::brandAssetImage(QStringLiteral("assets/logo.png"), QSize(logoSize, logoSize))));
    logo->setFixedSize(logoSize, logoSize);
    top->addWidget(logo);
    auto* names = new QVBoxLayout();
    auto* appName = plainLabel(qs(t.appName()), body, "profile-about-app-name");
    appName->setFont(shell::sizedFont(body, shell::scaleFontSize(15), 600));
    names->addWidget(appName);
    // With no store or an empty version, the version line is left out instead of showing a bare
    // label.
    const std::string version = store_ ? store_->appVersion() : std::string();
    if (!version.empty()) {
        names->addWidget(
            plainLabel(qs(t.version()) + QStringLiteral(" ") + QString::fromStdString(version),
                       body, "profile-about-version"));
    }
    top->addLayout(names, 1);
    bodyColumn->addLayout(top);
    auto* description =
        plainLabel(qs(t.aboutDescription(t.appName())), body, "profile-about-description");
    description->setWordWrap(true);
    bodyColumn->addWidget(description);

    shell::ExpandableTile::Options about;
    about.icon = QStringLiteral("shield");
    about.title = qs(t.aboutApp(t.appName()));
    // Whether the tile is open is kept in the controller, because each rebuild makes a new tile. A
    // tap changes it there through aboutTapped, and the rebuild that follows shows the result.
    about.expanded = controller_->expandedSection() == "about";
    about.onTap = [self] {
        if (self)
            self->aboutTapped();
    };
    about.content = body;
    about.badge = true;
    about.badgeKey = QStringLiteral("profile-about-icon-box");
    // The options are moved from here on, so everything must be set on them before this line.
    auto* tile = new shell::ExpandableTile(std::move(about));
    tile->setObjectName(QStringLiteral("profile-about-entry"));
    entries.push_back(tile);
    return section(qs(t.about()), entries, parent, "profile-about-section");
}

QWidget* ProfileScreen::buildLogoutEntry(QWidget* parent) {
    QPointer<ProfileScreen> self(this);
    SettingsEntry::Options options{QStringLiteral("profile-logout-entry"), QStringLiteral("logout"),
                                   qs(profileTexts(parent).logout()), [self] {
                                       if (self)
                                           self->askLogout();
                                   }};
    options.iconColor = logoutRed();
    options.titleColor = logoutRed();
    return new SettingsEntry(std::move(options), parent);
}

// Serves both the page frame's refresh and the header's button. Without a controller it ends at
// once; otherwise the page is rebuilt after the wait, and the pending flag merges this with a
// rebuild that is already queued.
QCoro::Task<> ProfileScreen::refresh() {
    platform::OwnerGuard guard(this);
    if (controller_ == nullptr)
        co_return;
    co_await guard(controller_->refresh());
    scheduleRebuild();
}

void ProfileScreen::copyUid(const std::string& fullId) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(fullId));
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    shell::showInfoMessage(this, std::string(profileTexts(this).uidCopiedToClipboard()), 4s);
}

// Has three ends: an error message without services, the support page when signed in, and
// otherwise a warning followed by the profile route that asks for the login guide. Without a
// router the messages still appear, but the page stays where it is.
void ProfileScreen::openSupport() {
    const auto& t = profileTexts(this);
    if (!services_) {
        shell::showErrorMessage(this, std::string(t.serviceUnavailable()));
        return;
    }
    auto* router = shell::findRouter(this);
    if (services_->isAuthenticated()) {
        if (router)
            router->push("/support");
        return;
    }
    shell::showWarningMessage(this, std::string(t.pleaseLoginToContinue()));
    if (router)
        router->go("/profile?showLoginGuide=true");
}

void ProfileScreen::showLegalDocument(LegalDocument document) {
    // The namespace is needed: unqualified, the name would find this one-argument method, and the
    // call would not compile.
    account::showLegalDocument(this, document);
}

void ProfileScreen::openHomepage() {
    // The page is passed as a parameter because a capture would live in the lambda object, which
    // is gone when openHomepage returns, while the coroutine may still be waiting.
    auto flow = [](ProfileScreen* self) -> QCoro::Task<> {
        platform::OwnerGuard guard(self);
        // The controller is used unchecked, as the homepage entry exists only in content that is
        // built after attach has created it.
        const auto outcome = co_await guard(self->controller_->openHomepage(websiteSetting()));
        // Two outcomes are reported to the user; any other ends without a message.
        if (outcome == ProfileController::HomepageOutcome::placeholder)
            shell::showInfoMessage(self, std::string(kLocalDemoWebsiteMessage));
        else if (outcome == ProfileController::HomepageOutcome::failed)
            shell::showErrorMessage(self, std::string(profileTexts(self).serviceUnavailable()));
    };
    platform::launch(this, flow(this));
}

void ProfileScreen::aboutTapped() {
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    // When the controller answers true, this tap brings up the developer mode message with its way
    // to the dashboard. The section opens or closes in either case, so the tap has its usual
    // effect too.
    if (controller_->registerAboutTap()) {
        const auto& t = profileTexts(this);
        QPointer<ProfileScreen> self(this);
        shell::showInfoMessage(
            this, std::string(t.developerModeActivated()), 3s,
            shell::MessageAction{std::string(t.goToDashboard()), [self] {
                                     platform::playHaptic(platform::HapticFeedback::lightImpact);
                                     if (self)
                                         if (auto* router = shell::findRouter(self))
                                             router->go("/dashboard");
                                 }});
    }
    controller_->toggleAboutSection();
    scheduleRebuild();
}

void ProfileScreen::askLogout() {
    // A second tap within 500 ms is dropped, so a double tap does not stack two dialogs.
    if (!allowProfileTap("logout_button"))
        return;
    // Read once and handed on to the logout, so the question shown and the logout carried out
    // concern the same kind of account, even if the state changes while the dialog is open.
    const bool guest = services_ && services_->isGuest();
    QPointer<ProfileScreen> self(this);
    // The dialog belongs to the window and not to the page, so it covers the whole window. The
    // member keeps hold of it so the confirm callback can close it.
    logoutDialog_ = new LogoutDialog(
        guest,
        [self, guest] {
            // Confirming has its own key and a longer window of one second, so a double tap starts
            // one logout. A tap turned away here leaves the dialog open.
            if (!self || !allowProfileTap("logout_confirm_button", 1s))
                return;
            // Closed before the logout starts, so its buttons cannot be used while that is
            // running.
            if (auto* dialog = static_cast<LogoutDialog*>(self->logoutDialog_.data()))
                dialog->dismiss();
            platform::launch(self, self->confirmLogout(guest));
        },
        window());
}

QCoro::Task<> ProfileScreen::confirmLogout(bool guest) {
    platform::OwnerGuard guard(this);
    const ProfileController::LogoutOutcome outcome = co_await guard(controller_->logout(guest));
    // Queued as soon as the logout has ended, whatever its outcome, so the page can show the new
    // state during the pause and before the message appears.
    scheduleRebuild();
    co_await guard(controller_->pauseAfterLogout());
    // Success shows a message and goes to the plain profile route, which carries no request for
    // the login guide; a failure shows the controller's own text and stays on the page.
    if (outcome.done) {
        shell::showSuccessMessage(this, std::string(profileTexts(this).loggedOutSuccessfully()));
        if (auto* router = shell::findRouter(this))
            router->go("/profile");
    } else {
        shell::showErrorMessage(this, outcome.failure);
    }
}

} // namespace corvalin::account
