#pragma once

namespace corvalin::texts {
class AppLocalizations;
}
class QObject;

namespace corvalin::connection {

// The language table above `context`; the English table when the context has none (a flow
// whose message would otherwise be lost).
const texts::AppLocalizations& connectionTexts(const QObject* context);

} // namespace corvalin::connection
