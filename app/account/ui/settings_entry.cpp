/*
 * Builds a tappable card whose children are laid out once, in the constructor, while its colours
 * and the visible title text are worked out again on each paint. The Options stay with the entry
 * for its whole life: paintEvent takes the colours and the full title from them, mouseReleaseEvent
 * the action. Shadow, card and icon box are drawn by the entry itself, beneath its child widgets.
 */
#include "account/ui/settings_entry.h"

#include "account/ui/profile_ui_helpers.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace corvalin::account {

using shell::scaleLength;

// The colour comes from the parent's theme at the time of the call. SettingsEntry sets it again on
// each paint; any other user of the chevron has to recolour it after a theme change.
QLabel* makeEntryChevron(QWidget* parent) {
    auto* chevron = iconLabel(QStringLiteral("chevron_right"), 16, parent);
    chevron->setObjectName(QStringLiteral("settings-entry-chevron"));
    setTextColour(chevron, shell::withOpacity(shell::themeOf(parent).colors().onSurface, 0.3));
    return chevron;
}

SettingsEntry::SettingsEntry(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    if (!options_.key.isEmpty())
        setObjectName(options_.key);
    shell::updateResponsiveMetrics(this);
    auto* row = new QHBoxLayout(this);
    const int pad = px(scaleLength(12));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(12)));

    iconBox_ = new QWidget(this);
    iconBox_->setFixedSize(px(scaleLength(34)), px(scaleLength(34)));
    auto* boxLayout = new QHBoxLayout(iconBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = iconLabel(options_.icon, 16, iconBox_);
    boxLayout->addWidget(icon_);
    row->addWidget(iconBox_);

    title_ = plainLabel(options_.title, this, "settings-entry-title");
    title_->setFont(shell::sizedFont(this, shell::scaleFontSize(14)));
    // A long title is cut with an ellipsis rather than widening the entry.
    title_->setMinimumWidth(1);
    row->addWidget(title_, 1);

    if (options_.trailing != nullptr) {
        // Reparenting makes the entry the owner, so the view is deleted with it. chevron_ stays
        // null in this branch, which paintEvent tests for.
        options_.trailing->setParent(this);
        row->addWidget(options_.trailing);
    } else {
        chevron_ = makeEntryChevron(this);
        row->addWidget(chevron_);
    }
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
}

void SettingsEntry::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    const QColor iconColour = options_.iconColor.value_or(colors.primary);
    setTextColour(icon_, iconColour);
    setTextColour(title_, options_.titleColor.value_or(colors.onSurface));
    if (chevron_ != nullptr)
        setTextColour(chevron_, shell::withOpacity(colors.onSurface, 0.3));
    // Cut the title to one line with an ellipsis at the width it got.
    title_->setText(
        title_->fontMetrics().elidedText(options_.title, Qt::ElideRight, title_->width()));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = scaleLength(12);
    // The inset keeps the outline and part of the shadow inside the widget, with one pixel more at
    // the bottom: a 300 x 58 entry gets a 298 x 55 card at (1, 1).
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    shell::paintSoftShadow(p, card, radius, shell::withOpacity(colors.primary, 0.06),
                           scaleLength(8), scaleLength(2));
    p.setBrush(colors.surface);
    p.setPen(QPen(shell::withOpacity(colors.outline, 0.12), 1));
    p.drawRoundedRect(card, radius, radius);
    // iconBox_ is a plain widget that only holds the icon's place; its geometry is in the entry's
    // coordinates, so the tint can be painted here and the icon appears on top.
    const QRectF box = QRectF(iconBox_->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(shell::withOpacity(colors.primary, 0.1));
    p.drawRoundedRect(box, scaleLength(10), scaleLength(10));
}

void SettingsEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (options_.onTap)
        options_.onTap();
}

} // namespace corvalin::account
