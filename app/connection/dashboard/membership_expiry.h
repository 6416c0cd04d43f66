#pragma once

// Reading the membership's end: the service's value first, the cached one second; a text
// without a zone designator is read as UTC. An unreadable end counts as not expired.

#include "platform/timers.h"

#include <chrono>
#include <optional>
#include <string>

namespace corvalin::connection {

// `a` (untrimmed) when it is present and not blank, else `b` on the same rule, else none.
std::optional<std::string> firstNonBlank(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b);

// An ISO 8601 date-time: with "Z" or an offset that instant; without a zone designator its
// fields are read as UTC. None for a missing, blank or unparsable text. Held in milliseconds,
// so that an end far in the future (a lifetime membership) stays in the future.
std::optional<platform::WallMillis> parseDateTimeOrNull(const std::optional<std::string>& text);

// True when `now` lies strictly after the parsed end; false when it does not parse.
bool isExpiryPassed(const std::optional<std::string>& text,
                    std::chrono::system_clock::time_point now);

bool isExpiredWhileStarted(const std::optional<std::string>& text, const std::string& status,
                           std::chrono::system_clock::time_point now);

} // namespace corvalin::connection
