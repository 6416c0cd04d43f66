#pragma once

#include "platform/timers.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::shell {

// Stage labels of the app's start-up, each marked once by the stage named beside it.
namespace startup_stage {
inline constexpr std::string_view kMain = "main()";                // the entry's first step
inline constexpr std::string_view kStorageReady = "storage ready"; // the entry
inline constexpr std::string_view kSequenceBegin = "start-up sequence begin";
inline constexpr std::string_view kEndpointSettled = "endpoint settled";
inline constexpr std::string_view kSessionRefreshed = "session refreshed";
inline constexpr std::string_view kFirstRequestSent = "first request sent"; // detail: method, URL
inline constexpr std::string_view kFirstResponse = "first response";        // detail: "HTTP <code>"
inline constexpr std::string_view kLandingFirstFrame = "landing first frame";
inline constexpr std::string_view kDashboardFirstFrame = "dashboard first frame";
} // namespace startup_stage

// A stopwatch with a table of stage labels. The first mark of a label writes one line with the
// whole milliseconds since the trace started to the developer log "StartupTrace"; later marks
// of that label are ignored. Used from the UI thread only.
class StartupTrace {
public:
    static constexpr std::string_view kLoggerName = "StartupTrace";
    // Reads elapsed time from the timers' monotonic clock (tests pass manual timers).
    explicit StartupTrace(const platform::Timers& timers) : timers_(timers) {}

    // The one trace of the process.
    static StartupTrace& process();

    // Empties the tables, restarts the stopwatch from zero and marks "main()".
    void start();
    void mark(std::string_view label, std::optional<std::string_view> detail = std::nullopt);

    std::optional<std::int64_t> stageMillis(std::string_view label) const;
    std::optional<std::string> stageDetail(std::string_view label) const;

    // "+<ms> ms  <label>" and, with a detail, "  (<detail>)".
    static std::string formatLine(std::int64_t millis, std::string_view label,
                                  std::optional<std::string_view> detail);

private:
    const platform::Timers& timers_;
    std::map<std::string, std::int64_t, std::less<>> stageTimes_;
    std::map<std::string, std::string, std::less<>> stageDetails_;
    // None while the stopwatch stands still at zero.
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
};

// The process trace's operations, as the start-up stages call them.
void startStartupTrace();
void markStartup(std::string_view label, std::optional<std::string_view> detail = std::nullopt);

} // namespace corvalin::shell
