#include "connection/ui/dashboard_screen.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "community/ui/notice_badge.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/dashboard/dashboard_view_rules.h"
#include "connection/ui/connection_hero.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/router.h"
#include "shell/startup_trace.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_texts.h"
#include "texts/country_names.h"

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

// A rounded panel in the surface colour with the outline border.
class Panel : public QWidget {
public:
    explicit Panel(const char* key, std::function<void()> onTap = {}) : onTap_(std::move(onTap)) {
        setObjectName(QString::fromLatin1(key));
        shell::followTheme(this);
        if (onTap_)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& theme = shell::themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.colors().outline, 1));
        p.setBrush(theme.colors().surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onTap_ && event->button() == Qt::LeftButton)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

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
    if (built_)
        return;
    build();
    QTimer::singleShot(0, this, [this] {
        shell::StartupTrace::process().mark("dashboard first frame");
        platform::launch(this, probeDashboardServers());
        state_->start();
    });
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
    auto* refreshButton = new QPushButton(QStringLiteral("⟳"));
    refreshButton->setObjectName(QStringLiteral("dashboard-refresh"));
    refreshButton->setToolTip(qs(t.refresh()));
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { platform::launch(this, refreshDashboard()); });
    auto* noticeBadge = new community::NoticeBadge();
    noticeBadge->setObjectName(QStringLiteral("dashboard-notice-badge"));
    column->addChild(new shell::LogoHeader(QString(), {title_, noticeBadge, refreshButton}));

    auto* stage = new QWidget();
    stage->setObjectName(QStringLiteral("dashboard-connection-stage"));
    auto* stageRows = new QVBoxLayout(stage);
    stageRows->setSpacing(14);
    hero_ = new ConnectionHero();
    hero_->setObjectName(QStringLiteral("dashboard-connection-control"));
    hero_->setMinimumHeight(200);
    stageRows->addWidget(hero_);

    auto* statusRow = new QHBoxLayout();
    auto* statusCard = new Panel("dashboard-status-card");
    auto* statusTexts = new QVBoxLayout(statusCard);
    statusTexts->setContentsMargins(18, 18, 18, 18);
    statusTexts->addWidget(plain(qs(t.status()), "dashboard-status-caption", 11));
    statusValue_ = plain({}, "dashboard-status-value", 25, 600);
    statusLabel_ = plain({}, "dashboard-status-label", 12);
    statusTexts->addWidget(statusValue_);
    statusTexts->addWidget(statusLabel_);
    statusRow->addWidget(statusCard, 1);
    auto* routeControl = new QWidget();
    routeControl->setObjectName(QStringLiteral("route-mode-control"));
    auto* routeBox = new QVBoxLayout(routeControl);
    routeBox->setContentsMargins(0, 0, 0, 0);
    routeMode_ = new QPushButton(QStringLiteral("ⓘ"));
    routeMode_->setObjectName(QStringLiteral("route-mode-info"));
    routeMode_->setFixedSize(28, 28);
    connect(routeMode_, &QPushButton::clicked, this, &DashboardScreen::openRouteModeSheet);
    routeBox->addWidget(routeMode_);
    statusRow->addSpacing(8);
    statusRow->addWidget(routeControl, 0, Qt::AlignTop);
    stageRows->addLayout(statusRow);

    auto* serverCard = new Panel("dashboard-server-card",
                                 [this] { platform::launch(this, openServerListSheet()); });
    auto* serverRow = new QHBoxLayout(serverCard);
    serverRow->setContentsMargins(16, 16, 16, 16);
    serverFlag_ = plain({}, "dashboard-server-flag", 24);
    serverFlag_->setWordWrap(false);
    serverRow->addWidget(serverFlag_);
    auto* serverTexts = new QVBoxLayout();
    serverTexts->addWidget(plain(qs(t.server()), "dashboard-server-caption", 12));
    serverName_ = plain({}, "dashboard-server-name", 14, 600);
    serverTexts->addWidget(serverName_);
    serverBadge_ = new LatencyBadge(std::nullopt);
    serverTexts->addWidget(serverBadge_, 0, Qt::AlignLeft);
    serverRow->addLayout(serverTexts, 1);
    serverRow->addWidget(plain(QStringLiteral("⌄"), "dashboard-server-chevron", 18));
    stageRows->addWidget(serverCard);
    column->addChild(stage);

    guestBanner_ = new Panel("dashboard-guest-banner");
    auto* bannerRow = new QHBoxLayout(guestBanner_);
    bannerRow->addWidget(
        plain(qs(t.youreUsingTemporaryGuestAccount()), "dashboard-guest-text", 12, 500), 1);
    auto* registerButton = new QPushButton(qs(t.createAccountNow()));
    registerButton->setObjectName(QStringLiteral("dashboard-guest-register"));
    connect(registerButton, &QPushButton::clicked, this, [this] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        shell::navigateTo(this, "/register");
    });
    bannerRow->addWidget(registerButton);
    column->addChild(guestBanner_);

    logPanel_ = new Panel("dashboard-service-logs");
    auto* logColumn = new QVBoxLayout(logPanel_);
    auto* logHead = new QHBoxLayout();
    auto* logToggle = new QPushButton(qs(t.serviceLogs()));
    logToggle->setObjectName(QStringLiteral("dashboard-service-logs-toggle"));
    connect(logToggle, &QPushButton::clicked, this, &DashboardScreen::toggleLogPanel);
    auto* copy = new QPushButton(qs(t.copyLogs()));
    copy->setObjectName(QStringLiteral("dashboard-service-logs-copy"));
    connect(copy, &QPushButton::clicked, this, [this] {
        if (auto* kwt = shell::findKwtProvider(this)) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(kwt->exportServiceLogs()));
            shell::showInfoMessage(this,
                                   std::string(shop::shopTexts(this).logsCopiedToClipboard()));
        }
    });
    logHead->addWidget(logToggle, 1);
    logHead->addWidget(copy);
    logColumn->addLayout(logHead);
    logLines_ = plain({}, "dashboard-service-log-lines", 11);
    QFont mono(QStringLiteral("monospace"));
    mono.setPixelSize(11);
    logLines_->setFont(mono);
    logColumn->addWidget(logLines_);
    column->addChild(logPanel_);

    auto* page = new shell::RefreshablePageFrame(
        column, [this] { return refreshDashboard(); }, this);
    page->setObjectName(QStringLiteral("dashboard-page"));
    layout()->addWidget(page);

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
    auto* kwt = shell::findKwtProvider(this);
    hero_->setVisible(kwt != nullptr);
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
        const std::string& status = kwt->tunnelStatus();
        std::string value = kwt->statusHeadline(t);
        if (busy)
            value = tunnelStatusLabel(
                t, status == "STARTED" || status == "STOPPING" ? "STOPPING" : "STARTING", true);
        statusValue_->setText(QString::fromStdString(value));
        statusLabel_->setText(QString::fromStdString(kwt->statusLabel(t)));
    }
    auto* store = shell::findCacheStore(this);
    const bool global = store != nullptr && store->routeModeGlobal();
    routeMode_->setEnabled(!state_->routeModeChanging());
    routeMode_->setToolTip(qs(t.routingMode()) + QStringLiteral(" · ") +
                           (global ? qs(t.globalRouting()) : qs(t.smartRouting())));
    auto* api = shell::findApiProvider(this);
    guestBanner_->setVisible(api != nullptr && api->isGuest());
    if (api != nullptr) {
        std::string tag = t.localeName();
        std::replace(tag.begin(), tag.end(), '_', '-');
        const bool automatic = api->autoZoneSelected();
        serverFlag_->setText(
            automatic ? QStringLiteral("✨")
                      : QString::fromStdString(texts::countryFlagEmoji(api->selectedCountry())));
        serverName_->setText(automatic ? qs(t.smartSelection())
                                       : QString::fromStdString(texts::localizedCountryName(
                                             api->selectedCountry(), tag)));
        serverBadge_->setVisible(automatic);
        serverBadge_->setProgress(probeProgress_);
    }
    const bool showLogs = store != nullptr && store->showServiceLogs();
    logPanel_->setVisible(showLogs);
    logLines_->setVisible(showLogs && logsOpen_);
    if (showLogs && logsOpen_ && kwt != nullptr) {
        const auto lines = kwt->logLines();
        QString text;
        for (const auto& line : lines)
            text += QString::fromStdString(line) + QLatin1Char('\n');
        logLines_->setText(lines.empty() ? qs(t.noLogsYet()) : text);
    }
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
            qWarning("Error refreshing membership status: %s", error.what());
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
    body->hide();
    shell::SheetAction close{qs(t.close()), [body] { shell::closeSheet(body); }, {}, true};
    co_await guard(shell::showTitledSheet(body, this, close, QStringLiteral("dns"),
                                          qs(t.selectServerLocation())));
}

void DashboardScreen::openRouteModeSheet() {
    auto* store = shell::findCacheStore(this);
    const bool global = store != nullptr && store->routeModeGlobal();
    const auto& t = shop::shopTexts(this);
    auto* body = new QWidget(this);
    body->hide();
    auto* column = new QVBoxLayout(body);
    QPointer<DashboardState> state(state_.get());
    auto option = [&](bool value, const QString& title, const QString& description,
                      const char* key) {
        auto* button = new QPushButton(title + QStringLiteral("\n") + description, body);
        button->setObjectName(QString::fromLatin1(key));
        button->setCheckable(true);
        button->setChecked(value == global);
        connect(button, &QPushButton::clicked, body, [body, state, value] {
            shell::closeSheet(body);
            if (state)
                platform::launch(state.data(), state->changeRouteMode(value));
        });
        column->addWidget(button);
    };
    option(false, qs(t.smartRouting()), qs(t.trafficSitesOwnCountryGoes()), "route-mode-smart");
    option(true, qs(t.globalRouting()), qs(t.everythingGoesThroughTunnelOwn()),
           "route-mode-global");
    shell::SheetAction close{qs(t.close()), [body] { shell::closeSheet(body); }, {}, true};
    platform::launch(this,
                     [](QWidget* body, QWidget* context, shell::SheetAction close,
                        QString title) -> QCoro::Task<> {
                         co_await shell::showTitledSheet(body, context, close,
                                                         QStringLiteral("star"), title);
                     }(body, this, close, qs(t.routingMode())));
}

} // namespace corvalin::connection
