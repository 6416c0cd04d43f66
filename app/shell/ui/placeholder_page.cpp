/*
 * Paints the route's name just above the middle of the page and its location just below, over the
 * theme's background. Both texts are fixed at construction, and the fonts and colours are worked
 * out again at each paint.
 */
#include "shell/ui/placeholder_page.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QPainter>

namespace corvalin::shell {

PlaceholderPage::PlaceholderPage(std::string routeName, std::string locationText, QWidget* parent)
    : QWidget(parent), routeName_(std::move(routeName)), locationText_(std::move(locationText)) {
    setObjectName(QString::fromStdString("placeholder-" + routeName_));
    followTheme(this);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    updateResponsiveMetrics(this);
    const ThemeColors& colors = themeOf(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.background);

    QFont title = font();
    // The cast drops the fraction: a scaled size of 22.9 becomes 22.
    title.setPixelSize(static_cast<int>(scaleFontSize(22)));
    title.setWeight(QFont::Bold);
    painter.setFont(title);
    painter.setPen(colors.onSurface);
    // In a height of 600 this box ends at 304 and the lower one starts at 308, so the two lines
    // meet near the middle without overlapping.
    const QRect upper = rect().adjusted(0, 0, 0, -height() / 2 + 4);
    painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, QString::fromStdString(routeName_));

    QFont note = font();
    note.setPixelSize(static_cast<int>(scaleFontSize(13)));
    painter.setFont(note);
    painter.setPen(colors.mutedText);
    const QRect lower = rect().adjusted(0, height() / 2 + 8, 0, 0);
    painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(locationText_));
}

} // namespace corvalin::shell
