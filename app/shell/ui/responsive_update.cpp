/*
 * Feeds the shared responsive metrics from a widget's window and the desktop text scale.
 */
#include "shell/ui/responsive_update.h"

#include "shell/responsive_metrics.h"

#include <QWidget>

namespace corvalin::shell {

void updateResponsiveMetrics(const QWidget* place) {
    const QWidget* window = place != nullptr ? place->window() : nullptr;
    // Without a widget, 1440 x 900 is assumed.
    const QSize size = window != nullptr ? window->size() : QSize(1440, 900);
    ResponsiveMetrics::update(size.width(), size.height(), desktopTextScale());
}

} // namespace corvalin::shell
