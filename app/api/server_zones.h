#pragma once

#include "api/membership_supply.h"
#include "api/provider_core.h"

#include <QCoroTask>

#include <string>

namespace corvalin::api {

// The server list and the user's zone choice (automatic, or one country), persisted in the
// cache store as "selected_zone".
class ServerZones {
public:
    static constexpr const char* kAutomaticEntry = "Smart";

    ServerZones(ProviderCore& core, const MembershipSupply& membership)
        : core_(core), membership_(membership) {}

    QCoro::Task<> loadServers();
    void selectZone(const std::string& name);
    void setSelectedCountry(const std::string& text);
    void restoreSelectedZone();

    const Json& servers() const { return servers_; }
    const std::string& selectedCountry() const { return selectedCountry_; }
    bool autoZoneSelected() const { return autoZoneSelected_; }
    void clearServers() { servers_ = Json::array(); }

private:
    void selectAutomatic();

    ProviderCore& core_;
    const MembershipSupply& membership_;
    Json servers_ = Json::array();
    std::string selectedCountry_ = "All";
    bool autoZoneSelected_ = true;
};

// One server map of the list from the service's server JSON.
Json serverMapFrom(const Json& server);

} // namespace corvalin::api
