#pragma once

#include <QCoroTask>

#include <string>

namespace corvalin::api {

// What the provider needs of the tunnel controller: its status text ("STARTING", "STARTED",
// "STOPPING", "STOPPED" or "INVALID") and the request to stop a running tunnel.
class TunnelControl {
public:
    virtual ~TunnelControl() = default;
    virtual std::string status() const = 0;
    // Sends the stop request when the tunnel is "STARTED"; nothing otherwise.
    virtual QCoro::Task<> toggleService() = 0;
};

// Serves until the tunnel controller exists, and in tests: a status that the owner sets.
class StandInTunnelControl final : public TunnelControl {
public:
    std::string status() const override { return status_; }
    QCoro::Task<> toggleService() override;
    void setStatus(std::string status) { status_ = std::move(status); }
    int stopRequests() const { return stopRequests_; }

private:
    std::string status_ = "STOPPED";
    int stopRequests_ = 0;
};

inline bool tunnelIsRunning(const std::string& status) {
    return status == "STARTING" || status == "STARTED";
}

} // namespace corvalin::api
