#pragma once

// The page at "/dashboard": the connect control, the status card, the route-mode control, the
// chosen server with its latency, the guest banner and, when turned on, the service-log panel.
// It shows `DashboardState` and `KwtProvider` and forwards the user's actions to them.

#include "connection/dashboard/dashboard_state.h"
#include "connection/ui/server_list_screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace corvalin::connection {

class ConnectionHero;
class ConnectionStage;
class GuestBanner;
class ServerCardRow;
class ServiceLogPanel;
class StatusCardTexts;
class UsageLimitLine;

class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    // `services`: none takes the app's own objects found above the screen (at the first show).
    explicit DashboardScreen(QWidget* parent = nullptr,
                             std::optional<DashboardServices> services = std::nullopt,
                             ServerProbe probe = {});
    ~DashboardScreen() override;

    DashboardState* state() const { return state_.get(); }
    QCoro::Task<> openServerListSheet();
    void openRouteModeSheet();
    QCoro::Task<> refreshDashboard();
    QCoro::Task<> probeDashboardServers(bool force = false);
    void toggleLogPanel();
    // Puts the service log's export on the clipboard and says so while the page is shown.
    QCoro::Task<> copyServiceLogs();
    bool logPanelOpen() const { return logsOpen_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    void refresh();
    void logShownState();
    void focusConnectControl();

    std::optional<DashboardServices> givenServices_;
    AppDashboardServices appServices_;
    ServerProbe probe_;
    std::unique_ptr<DashboardState> state_;
    std::unique_ptr<class AttentionDialog> attention_;
    bool built_ = false;
    bool logsOpen_ = false;
    bool serversProbed_ = false;
    std::optional<CountryProbeProgress> probeProgress_;
    CancelSignalPtr probeSignal_;
    ConnectionHero* hero_ = nullptr;
    ConnectionStage* stage_ = nullptr;
    StatusCardTexts* statusCard_ = nullptr;
    QPushButton* routeMode_ = nullptr;
    ServerCardRow* serverCard_ = nullptr;
    UsageLimitLine* usageLine_ = nullptr;
    GuestBanner* guestBanner_ = nullptr;
    QWidget* logHeading_ = nullptr;
    ServiceLogPanel* logPanel_ = nullptr;
    QLabel* title_ = nullptr;
    std::string lastShown_;
};

} // namespace corvalin::connection
