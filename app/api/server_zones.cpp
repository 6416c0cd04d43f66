/*
 * Holds the server list and the user's zone choice, and keeps both in step with the cache store.
 * Loading shows the stored list first and then replaces it with the service's answer, each entry
 * reshaped by serverMapFrom. Choosing a zone saves it and restoring reads it back, with an unset
 * stored zone standing for the automatic choice in both directions.
 */
#include "api/server_zones.h"

#include "api/json_reading.h"
#include "backend/cache_store.h"

namespace corvalin::api {

namespace {

std::string textMember(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

Json serverMapFrom(const Json& server) {
    Json map = Json::object();
    // An entry that is no object becomes an empty map, which loadServers still adds to the list.
    if (!server.is_object())
        return map;
    const std::string country = textMember(server, "country");
    const std::string city = textMember(server, "city");
    const std::string zone = textMember(server, "zone");
    auto addr = server.find("addr");
    auto premium = server.find("premium");
    // The zone doubles as the id, so two servers of one zone share an id.
    map["id"] = zone;
    map["country"] = country;
    map["city"] = city;
    map["zone"] = zone;
    // The address keeps whatever kind it arrived in; only a missing or null one becomes an empty
    // text.
    map["addr"] = addr != server.end() && !addr->is_null() ? *addr : Json("");
    // Only a real true counts; a 1 or the text "true" gives false.
    map["premium"] = premium != server.end() && premium->is_boolean() && premium->get<bool>();
    map["name"] = city + ", " + country;
    return map;
}

QCoro::Task<> ServerZones::loadServers() {
    backend::CacheStore* store = core_.cacheStore();
    if (store && store->serverList() && store->serverList()->is_array() &&
        !store->serverList()->empty()) {
        servers_ = *store->serverList();
        core_.notify();
    }
    // The object is passed as a parameter because a coroutine copies its parameters into its
    // frame, while a lambda's captures stay in the closure and could be gone after a suspension.
    auto call = [](ServerZones* self) -> QCoro::Task<bool> {
        ResultMap answer = co_await self->core_.services().getServers();
        // The list sits beside "code" in this answer, not under "data".
        auto list = answer.find("servers");
        if (resultCode(answer) != 0 || list == answer.end() || !list->is_array())
            co_return false;
        Json built = Json::array();
        for (const Json& server : *list)
            built.push_back(serverMapFrom(server));
        // An empty list from the service neither replaces the held list nor reaches the store.
        if (!built.empty()) {
            self->servers_ = built;
            if (backend::CacheStore* bound = self->core_.cacheStore())
                bound->saveServerList(built);
        }
        co_return true;
    };
    backend::ApiResult<bool> result =
        co_await core_.runApiCallWithBusyFlag<bool>(call(this), {}, BusySetter::notifyOnly, false);
    // A failed refresh stays silent while there is a list to show.
    if (!result.ok && servers_.empty()) {
        core_.setLastError("Failed to load servers");
        core_.notify();
    }
}

void ServerZones::selectAutomatic() {
    autoZoneSelected_ = true;
    selectedCountry_ = "Auto";
    // Clearing the stored zone is what makes restoreSelectedZone come back as automatic.
    if (backend::CacheStore* store = core_.cacheStore())
        store->setSelectedZone(std::nullopt);
    core_.notify();
}

void ServerZones::selectZone(const std::string& name) {
    if (name == kAutomaticEntry) {
        selectAutomatic();
        return;
    }
    autoZoneSelected_ = false;
    static const std::string kAutoSuffix = "_Auto";
    std::string country = name;
    // "Germany_Auto" becomes "Germany". The length test comes first because the subtraction would
    // wrap around for a shorter name.
    if (country.size() >= kAutoSuffix.size() &&
        country.compare(country.size() - kAutoSuffix.size(), kAutoSuffix.size(), kAutoSuffix) == 0)
        country.resize(country.size() - kAutoSuffix.size());
    // Tested after the suffix is cut, so a restricted country is caught in either spelling and
    // falls back to automatic.
    if (membership_.isCountryRestricted(country)) {
        selectAutomatic();
        return;
    }
    selectedCountry_ = country;
    if (backend::CacheStore* store = core_.cacheStore())
        store->setSelectedZone(country);
    core_.notify();
}

void ServerZones::setSelectedCountry(const std::string& text) {
    // Changes the shown text alone; the automatic flag and the stored zone stay as they are.
    selectedCountry_ = text;
    core_.notify();
}

void ServerZones::restoreSelectedZone() {
    backend::CacheStore* store = core_.cacheStore();
    if (!store)
        return;
    if (store->selectedZone() && !store->selectedZone()->empty()) {
        selectedCountry_ = *store->selectedZone();
        autoZoneSelected_ = false;
    } else {
        autoZoneSelected_ = true;
        selectedCountry_ = "Auto";
    }
    core_.notify();
}

} // namespace corvalin::api
