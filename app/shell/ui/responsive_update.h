#pragma once

class QWidget;

namespace corvalin::shell {

// Refreshes the responsive metrics from the logical size of the widget's window (the top-level
// widget it sits in) and the desktop text scale. Pages call it before they size anything.
void updateResponsiveMetrics(const QWidget* place);

} // namespace corvalin::shell
