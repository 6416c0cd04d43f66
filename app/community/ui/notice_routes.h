#pragma once

// How the notice and support pages are entered and left: entering remembers the page it came
// from, and leaving goes back there (the dashboard when the page was opened directly).

#include <string_view>

class QObject;

namespace corvalin::community {

void enterCommunityRoute(const QObject* place, std::string_view path);
void leaveCommunityRoute(const QObject* place);

} // namespace corvalin::community
