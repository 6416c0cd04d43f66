#pragma once

// The server list sheet's body: the automatic choice first, then one row per country sorted by
// its name in the app language, each with a latency badge that fills in as this sheet's own
// probe reports. A restricted country (over quota) is dimmed and refused with the usage-limit
// sheet; a choice stores the zone, closes the sheet and restarts the tunnel with it.

#include "connection/probing/cancel_signal.h"
#include "connection/probing/node_probe.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvalin::api {
class ApiProvider;
}

namespace corvalin::connection {

class LatencyBadge;

// The dashboard's restart with a new zone (none: the automatic choice).
using ZoneChosen = std::function<QCoro::Task<>(std::optional<std::string> zone)>;
// Probes servers and reports each result; the default probes through the shared scheduler.
using ServerProbe =
    std::function<QCoro::Task<>(std::vector<Json>, CancelSignalPtr, ServerProbeCallback)>;

ServerProbe defaultServerProbe();

// The usage-limit sheet (title `monthlyUsageLimitTitle`).
QCoro::Task<> showUsageLimitInfo(QWidget* context);

class ServerListScreen : public QWidget {
    Q_OBJECT

public:
    ServerListScreen(ZoneChosen onZoneChosen, ServerProbe probe = {}, QWidget* parent = nullptr);
    ~ServerListScreen() override;

    QCoro::Task<> selectZoneAndRestart(std::string country, bool restricted);
    QCoro::Task<> selectAutoZone();
    const std::map<std::string, CountryProbeProgress>& progress() const { return progress_; }

private:
    void build();
    void startProbe(std::vector<Json> servers);
    void onProbeResult(const Json& server, std::optional<std::int64_t> latency);

    ZoneChosen onZoneChosen_;
    ServerProbe probe_;
    bool probeStarted_ = false;
    std::map<std::string, CountryProbeProgress> progress_;
    std::map<std::string, LatencyBadge*> badges_;
    CancelSignalPtr signal_;
    QPointer<QWidget> origin_;
    QPointer<api::ApiProvider> api_;
};

} // namespace corvalin::connection
