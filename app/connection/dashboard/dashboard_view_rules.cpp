#include "connection/dashboard/dashboard_view_rules.h"

#include "texts/country_names.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace corvalin::connection {

std::string_view visualStateName(ConnectionVisualState state) {
    switch (state) {
    case ConnectionVisualState::connecting:
        return "connecting";
    case ConnectionVisualState::connected:
        return "connected";
    case ConnectionVisualState::disconnecting:
        return "disconnecting";
    case ConnectionVisualState::disconnected:
        break;
    }
    return "disconnected";
}

ConnectionVisualState heroStateFromStatus(const std::string& status, bool busy) {
    std::string upper = status;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "STARTING")
        return ConnectionVisualState::connecting;
    if (upper == "STOPPING")
        return ConnectionVisualState::disconnecting;
    if (upper == "STARTED")
        return busy ? ConnectionVisualState::disconnecting : ConnectionVisualState::connected;
    return busy ? ConnectionVisualState::connecting : ConnectionVisualState::disconnected;
}

std::optional<int> poseCacheSize(double width, double height, double devicePixelRatio) {
    const double side = std::max(width, height);
    if (!std::isfinite(side) || side <= 0 || !std::isfinite(devicePixelRatio))
        return std::nullopt;
    const auto pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    const int rounded = (pixels + 127) / 128 * 128;
    return std::min(rounded, 1254);
}

double heroRingSize(double width, double height) {
    return std::min({width, height, 430.0});
}

LatencyAppearance latencyAppearance(const std::optional<CountryProbeProgress>& progress) {
    if (!progress || (!progress->bestLatencyMs && progress->finished < progress->total))
        return LatencyAppearance::waiting;
    if (!progress->bestLatencyMs)
        return LatencyAppearance::unreachable;
    return *progress->bestLatencyMs > kSlowLatencyMs ? LatencyAppearance::slow
                                                     : LatencyAppearance::fast;
}

std::string latencyText(const std::optional<CountryProbeProgress>& progress) {
    if (!progress || !progress->bestLatencyMs)
        return {};
    return std::to_string(*progress->bestLatencyMs) + " ms";
}

LogLineTone logLineTone(std::string_view line) {
    if (line.find("[E]") != std::string_view::npos)
        return LogLineTone::error;
    if (line.find("[W]") != std::string_view::npos)
        return LogLineTone::warning;
    if (line.find("[D]") != std::string_view::npos || line.find("[V]") != std::string_view::npos)
        return LogLineTone::debug;
    return LogLineTone::plain;
}

std::string serverCountry(const Json& server) {
    if (!server.is_object())
        return {};
    const auto found = server.find("country");
    return found != server.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<CountryGroup> countryGroupsByName(const Json& servers, std::string_view localeTag) {
    std::vector<CountryGroup> groups;
    if (!servers.is_array())
        return groups;
    std::map<std::string, std::size_t> index;
    for (const Json& server : servers) {
        std::string country = serverCountry(server);
        if (country.empty())
            continue;
        auto [at, added] = index.try_emplace(country, groups.size());
        if (added)
            groups.push_back({country, {}});
        groups[at->second].servers.push_back(server);
    }
    std::vector<std::pair<std::string, CountryGroup>> named;
    named.reserve(groups.size());
    for (auto& group : groups)
        named.emplace_back(texts::localizedCountryName(group.country, localeTag), std::move(group));
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CountryGroup> sorted;
    sorted.reserve(named.size());
    for (auto& [name, group] : named)
        sorted.push_back(std::move(group));
    return sorted;
}

} // namespace corvalin::connection
