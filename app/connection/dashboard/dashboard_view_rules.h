#pragma once

// The dashboard's display rules without widgets: the connect control's visual state, the pose
// picture's decode size, the latency badge's appearance, the colour tone of a service-log line
// and the server list's grouping by country. The widgets only show what these decide.

#include "connection/probing/node_probe.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::connection {

enum class ConnectionVisualState { disconnected, connecting, connected, disconnecting };

// The state's name as it goes into element keys ("connected", ...).
std::string_view visualStateName(ConnectionVisualState state);

// The status is compared in upper case; a busy "STARTED" is a stop under way, any other busy
// status a start under way.
ConnectionVisualState heroStateFromStatus(const std::string& status, bool busy);

// Whether the ring breathes: only while a start or stop is under way.
inline bool heroPulses(ConnectionVisualState state) {
    return state == ConnectionVisualState::connecting ||
           state == ConnectionVisualState::disconnecting;
}

// The decode size of a pose picture for a box of that size: the larger side times the pixel
// ratio, rounded up to a multiple of 128 and capped at 1254; none for an unbounded or empty box.
std::optional<int> poseCacheSize(double width, double height, double devicePixelRatio);

// The ring's side: the smaller of the box's sides, at most 430.
double heroRingSize(double width, double height);

enum class LatencyAppearance { waiting, unreachable, slow, fast };

// A latency above this many milliseconds reads as slow.
inline constexpr std::int64_t kSlowLatencyMs = 2000;

LatencyAppearance latencyAppearance(const std::optional<CountryProbeProgress>& progress);

// The badge's text: the measured whole milliseconds, "120 ms"; empty without a latency.
std::string latencyText(const std::optional<CountryProbeProgress>& progress);

enum class LogLineTone { error, warning, debug, plain };

// The first marker found anywhere in the line decides: "[E]", then "[W]", then "[D]" or "[V]".
LogLineTone logLineTone(std::string_view line);

// One country of the server list with its servers in list order.
struct CountryGroup {
    std::string country;
    std::vector<Json> servers;
};

// The servers grouped by "country" (missing or empty: in no group), sorted by the country's
// name in `localeTag`, comparing the names as plain texts.
std::vector<CountryGroup> countryGroupsByName(const Json& servers, std::string_view localeTag);

// The "country" of a server record as text (missing or not a text: empty).
std::string serverCountry(const Json& server);

} // namespace corvalin::connection
