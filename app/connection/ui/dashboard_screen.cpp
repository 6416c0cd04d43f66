#include "connection/ui/dashboard_screen.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "community/ui/notice_badge.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/dashboard/dashboard_view_rules.h"
#include "connection/ui/connection_hero.h"
#include "connection/ui/connection_stage.h"
#include "connection/ui/dashboard_parts.h"
#include "connection/ui/route_mode_sheet.h"
#include "connection/ui/service_log_panel.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/logging.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/startup_trace.h"
#include "shell/ui/cards.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_texts.h"
#include "texts/country_names.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <corvalin/outside_text.h>

namespace corvalin::connection {

using shop::qs;

// The attention dialog: opened when a connection attempt takes long, closed by the watcher as
// soon as the attempt ends.
class AttentionDialog final : public AttentionDialogHost {
public:
    explicit AttentionDialog(QWidget* context) : context_(context) {}
    bool open(std::function<void()> closed) override {
        if (!context_ || !context_->window())
            return false;
        const auto& t = shop::shopTexts(context_);
        auto* dialog = new QDialog(context_->window());
        dialog->setObjectName(QStringLiteral("connection-attention-dialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setMaximumWidth(380);
        auto* column = new QVBoxLayout(dialog);
        auto* head = new QHBoxLayout();
        auto* title = new QLabel(qs(t.connectingTakingLittleLonger()), dialog);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont bold = title->font();
        bold.setWeight(QFont::Bold);
        bold.setPixelSize(static_cast<int>(shell::scaleFontSize(22)));
        title->setFont(bold);
        auto* close = new QPushButton(QStringLiteral("✕"), dialog);
        close->setObjectName(QStringLiteral("connection-attention-close"));
        close->setToolTip(qs(t.close()));
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
        head->addWidget(title, 1);
        head->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(head);
        auto* body = new QLabel(qs(t.becauseProductUsesOwnPrivate()), dialog);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        column->addWidget(body);
        QObject::connect(dialog, &QObject::destroyed, [closed] {
            if (closed)
                closed();
        });
        dialog_ = dialog;
        dialog->setModal(true);
        dialog->show();
        return true;
    }
    void close() override {
        if (dialog_)
            dialog_->close();
    }

private:
    QPointer<QWidget> context_;
    QPointer<QDialog> dialog_;
};

namespace {

QLabel* plain(const QString& text, const char* key, double size, int weight = 400) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(key));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(static_cast<int>(shell::scaleFontSize(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    return label;
}

} // namespace

DashboardScreen::DashboardScreen(QWidget* parent, std::optional<DashboardServices> services,
                                 ServerProbe probe)
    : QWidget(parent), givenServices_(std::move(services)),
      probe_(probe ? std::move(probe) : defaultServerProbe()) {
    setObjectName(QStringLiteral("dashboard-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

DashboardScreen::~DashboardScreen() {
    if (probeSignal_)
        probeSignal_->fireCancel();
    if (state_)
        state_->dispose();
}

void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (built_) {
        QTimer::singleShot(0, this, &DashboardScreen::focusConnectControl);
        return;
    }
    build();
    QTimer::singleShot(0, this, [this] {
        shell::StartupTrace::process().mark("dashboard first frame");
        focusConnectControl();
        platform::launch(this, probeDashboardServers());
        state_->start();
    });
}

void DashboardScreen::focusConnectControl() {
    // The connect control is the page's main action: Space or Enter presses it.
    QWidget* focused = QApplication::focusWidget();
    if (hero_->isVisible() && (focused == nullptr || !isAncestorOf(focused)))
        hero_->setFocus(Qt::OtherFocusReason);
}

bool DashboardScreen::focusNextPrevChild(bool next) {
    // From the connect control the keyboard goes to the server next, and back.
    QWidget* focused = QApplication::focusWidget();
    QWidget* server = serverCard_ != nullptr ? serverCard_->parentWidget() : nullptr;
    if (server != nullptr && server->isVisible() && hero_->isVisible()) {
        if (next && focused == hero_) {
            server->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!next && focused == server) {
            hero_->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void DashboardScreen::build() {
    built_ = true;
    shell::updateResponsiveMetrics(this);
    DashboardServices services;
    if (givenServices_) {
        services = *givenServices_;
    } else {
        appServices_ = dashboardServicesFor(this);
        services = appServices_.services;
    }
    attention_ = std::make_unique<AttentionDialog>(this);
    if (!services.attentionDialogs)
        services.attentionDialogs = attention_.get();
    state_ = std::make_unique<DashboardState>(services, this);
    const auto& t = shop::shopTexts(this);

    auto* column = new shell::SpacedColumn(16);
    title_ = plain(qs(t.dashboard()), "dashboard-title", 22, 700);
    auto* refreshButton = new GlyphButton(QStringLiteral("refresh"), 20);
    refreshButton->setObjectName(QStringLiteral("dashboard-refresh"));
    refreshButton->setToolTip(qs(t.refresh()));
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { platform::launch(this, refreshDashboard()); });
    auto* noticeBadge = new community::NoticeBadge();
    noticeBadge->setObjectName(QStringLiteral("dashboard-notice-badge"));
    column->addChild(new shell::LogoHeader(QString(), {title_, noticeBadge, refreshButton}));

    hero_ = new ConnectionHero();
    hero_->setObjectName(QStringLiteral("dashboard-connection-control"));
    hero_->setFixedHeight(200);

    auto* statusRow = new QWidget();
    auto* statusRowLayout = new QHBoxLayout(statusRow);
    statusRowLayout->setContentsMargins(0, 0, 0, 0);
    statusRowLayout->setSpacing(8);
    statusCard_ = new StatusCardTexts(t, statusRow);
    statusRowLayout->addWidget(statusCard_, 1);
    auto* routeControl = new QWidget(statusRow);
    routeControl->setObjectName(QStringLiteral("route-mode-control"));
    auto* routeBox = new QVBoxLayout(routeControl);
    routeBox->setContentsMargins(0, 0, 0, 0);
    routeMode_ = new GlyphButton(QStringLiteral("info_outline"), 20, routeControl);
    routeMode_->setObjectName(QStringLiteral("route-mode-info"));
    connect(routeMode_, &QPushButton::clicked, this, &DashboardScreen::openRouteModeSheet);
    routeBox->addWidget(routeMode_);
    statusRowLayout->addWidget(routeControl, 0, Qt::AlignTop);

    auto* serverCard =
        new DashboardPanel("dashboard-server-card", DashboardPanel::Fill::surface,
                           [this] { platform::launch(this, openServerListSheet()); });
    auto* serverBox = new QVBoxLayout(serverCard);
    serverBox->setContentsMargins(16, 16, 16, 16);
    serverCard_ = new ServerCardRow(t, serverCard);
    serverBox->addWidget(serverCard_);
    usageLine_ = new UsageLimitLine([this] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        platform::launch(this, showUsageLimitInfo(this));
    });
    stage_ = new ConnectionStage(hero_, statusRow, serverCard, usageLine_);
    column->addChild(stage_);
    // An empty item: the gap between the stage and the banner is twice the column's.
    column->addChild(new QWidget());

    guestBanner_ = new GuestBanner(t, [this] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        shell::pushTo(this, "/register");
    });
    column->addChild(guestBanner_);

    logHeading_ = new shell::SectionHeader(qs(t.log()));
    logHeading_->setObjectName(QStringLiteral("dashboard-log-heading"));
    column->addChild(logHeading_);
    logPanel_ = new ServiceLogPanel(
        t, {[this] { toggleLogPanel(); }, [this] { platform::launch(this, copyServiceLogs()); }});
    column->addChild(logPanel_);

    auto* page = new shell::RefreshablePageFrame(
        column, [this] { return refreshDashboard(); }, this);
    page->setObjectName(QStringLiteral("dashboard-page"));
    layout()->addWidget(page);
    // Made during the first show: a child added to a shown widget's layout is otherwise shown
    // only on the next turn, and the first frame would come without the page's content.
    if (isVisible())
        page->show();

    if (auto* kwt = shell::findKwtProvider(this))
        connect(kwt, &KwtProvider::changed, this, &DashboardScreen::refresh);
    if (auto* api = shell::findApiProvider(this))
        connect(api, &api::ApiProvider::changed, this, &DashboardScreen::refresh);
    if (auto* store = shell::findCacheStore(this))
        connect(store, &backend::CacheStore::changed, this, &DashboardScreen::refresh);
    connect(state_.get(), &DashboardState::changed, this, &DashboardScreen::refresh);
    refresh();
}

void DashboardScreen::refresh() {
    if (!built_)
        return;
    const auto& t = shop::shopTexts(this);
    const auto* window = this->window();
    title_->setText(window && window->width() >= 820 ? qs(t.dashboard()) : qs(t.appName()));
    if (window != nullptr)
        hero_->setFixedHeight(std::clamp(static_cast<int>(0.4 * window->height()), 200, 300));
    auto* kwt = shell::findKwtProvider(this);
    hero_->setVisible(kwt != nullptr);
    statusCard_->setVisible(kwt != nullptr);
    if (kwt != nullptr) {
        const bool pending = state_->connectPending();
        const bool busy = kwt->serviceBusy() || pending;
        const std::string subtitle = (!pending || kwt->serviceBusy())
                                         ? kwt->statusLabel(t)
                                         : tunnelStatusLabel(t, "STARTING", true);
        HeroInputs inputs;
        inputs.status = kwt->tunnelStatus();
        inputs.busy = busy;
        inputs.canToggle = kwt->canToggle() && !busy;
        inputs.subtitle = subtitle;
        inputs.label = busy ? subtitle : kwt->statusHeadline(t);
        const std::string statusAtBuild = kwt->tunnelStatus();
        inputs.onTap = [this, statusAtBuild] {
            platform::launch(this, state_->onConnectPressed(statusAtBuild));
        };
        hero_->setInputs(std::move(inputs));
        logShownState();
        const std::string& status = kwt->tunnelStatus();
        std::string value = kwt->statusHeadline(t);
        if (busy)
            value = tunnelStatusLabel(
                t, status == "STARTED" || status == "STOPPING" ? "STOPPING" : "STARTING", true);
        statusCard_->show(value, kwt->statusLabel(t));
    }
    auto* store = shell::findCacheStore(this);
    const bool global = store != nullptr && store->routeModeGlobal();
    routeMode_->setEnabled(!state_->routeModeChanging());
    routeMode_->setToolTip(qs(t.routingMode()) + QStringLiteral(" · ") +
                           (global ? qs(t.globalRouting()) : qs(t.smartRouting())));
    auto* api = shell::findApiProvider(this);
    guestBanner_->setVisible(api != nullptr && api->isGuest());
    serverCard_->parentWidget()->setVisible(api != nullptr);
    if (api != nullptr) {
        std::string tag = t.localeName();
        std::replace(tag.begin(), tag.end(), '_', '-');
        const bool automatic = api->autoZoneSelected();
        serverCard_->show(automatic, texts::countryFlagEmoji(api->selectedCountry()),
                          automatic ? std::string(t.smartSelection())
                                    : texts::localizedCountryName(api->selectedCountry(), tag),
                          probeProgress_);
        usageLine_->show(api->trafficWarning() ? std::optional(t.monthlyUsageLimit(
                                                     api->trafficUsedGb(), api->trafficCapGb()))
                                               : std::nullopt,
                         api->overQuota());
    } else {
        usageLine_->show(std::nullopt, false);
    }
    const bool showLogs = store != nullptr && store->showServiceLogs();
    logHeading_->setVisible(showLogs);
    logPanel_->setVisible(showLogs);
    logPanel_->setControllerAvailable(kwt != nullptr);
    logPanel_->setOpen(logsOpen_);
    if (showLogs && logsOpen_ && kwt != nullptr)
        logPanel_->setLines(kwt->logLines());
}

void DashboardScreen::logShownState() {
    // One line per change of what the connect control shows (end-to-end runs read it).
    const std::string shown = hero_->inputs().label + " (" + hero_->inputs().status + ")";
    if (shown == lastShown_)
        return;
    lastShown_ = shown;
    qCDebug(platform::log::dashboard, "shows: %s", shown.c_str());
}

void DashboardScreen::toggleLogPanel() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    logsOpen_ = !logsOpen_;
    refresh();
}

QCoro::Task<> DashboardScreen::refreshDashboard() {
    platform::OwnerGuard guard(this);
    if (auto* api = shell::findApiProvider(this)) {
        co_await guard(api->loadServers());
        auto config = api->refreshTunnelConfig();
        co_await guard(std::move(config));
        try {
            co_await guard(api->refreshMembership());
        } catch (const platform::OwnerGone&) {
            throw;
        } catch (const std::exception& error) {
            qWarning("Error refreshing membership status: %s",
                     outside::escapeControlCharacters(error.what()).c_str());
        }
    }
    probeProgress_.reset();
    serversProbed_ = false;
    refresh();
    co_await guard(probeDashboardServers(true));
}

QCoro::Task<> DashboardScreen::probeDashboardServers(bool force) {
    if (serversProbed_ && !force)
        co_return;
    serversProbed_ = true;
    platform::OwnerGuard guard(this);
    auto* api = shell::findApiProvider(this);
    if (api == nullptr)
        co_return;
    co_await guard(api->loadServers());
    api = shell::findApiProvider(this);
    if (api == nullptr || !api->servers().is_array() || api->servers().empty())
        co_return;
    std::vector<Json> servers(api->servers().begin(), api->servers().end());
    probeProgress_ = CountryProbeProgress{static_cast<int>(servers.size()), 0, std::nullopt};
    refresh();
    if (probeSignal_)
        probeSignal_->fireCancel();
    probeSignal_ = makeCancelSignal();
    QPointer<DashboardScreen> self(this);
    platform::launch(this, probe_(std::move(servers), probeSignal_,
                                  [self](const Json&, std::optional<std::int64_t> ms) {
                                      if (!self || !self->probeProgress_)
                                          return;
                                      self->probeProgress_->countProbeResult(ms);
                                      self->refresh();
                                  }));
}

QCoro::Task<> DashboardScreen::openServerListSheet() {
    platform::OwnerGuard guard(this);
    auto* api = shell::findApiProvider(this);
    if (api != nullptr && (!api->servers().is_array() || api->servers().empty()))
        co_await guard(api->loadServers());
    const auto& t = shop::shopTexts(this);
    QPointer<DashboardState> state(state_.get());
    auto* body = new ServerListScreen(
        [state](std::optional<std::string> zone) -> QCoro::Task<> {
            if (!state)
                co_return;
            DashboardState::RestartOptions options;
            options.zone = std::move(zone);
            co_await state->restartWithNewConfig(options);
        },
        probe_, this);
    shell::SheetAction close{qs(t.close()), [body] { shell::closeSheet(body); }, {}, true};
    co_await guard(shell::showTitledSheet(body, this, close, QStringLiteral("dns"),
                                          qs(t.selectServerLocation())));
    // The keyboard comes back to the card that opened the list.
    if (QWidget* card = serverCard_->parentWidget(); card->isVisible())
        card->setFocus(Qt::OtherFocusReason);
}

void DashboardScreen::openRouteModeSheet() {
    auto* store = shell::findCacheStore(this);
    QPointer<DashboardState> state(state_.get());
    connection::openRouteModeSheet(
        this, store != nullptr && store->routeModeGlobal(), [state](bool global) {
            if (state)
                platform::launch(state.data(), state->changeRouteMode(global));
        });
}

QCoro::Task<> DashboardScreen::copyServiceLogs() {
    auto* kwt = shell::findKwtProvider(this);
    if (kwt == nullptr)
        co_return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(kwt->exportServiceLogs()));
    shell::showInfoMessage(this, std::string(shop::shopTexts(this).logsCopiedToClipboard()));
}

} // namespace corvalin::connection
