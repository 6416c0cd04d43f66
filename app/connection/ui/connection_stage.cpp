/*
 * Builds the frames and layouts once, then moves only the status panel and the connect control
 * when the width crosses the limit. The constructor fills the column and ends in arrangeFor; every
 * resize calls it again, and it returns early while the form stays the same. The status row stays
 * inside its panel throughout.
 */
#include "connection/ui/connection_stage.h"

#include "connection/ui/dashboard_parts.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace corvalin::connection {

ConnectionStage::ConnectionStage(QWidget* connectControl, QWidget* statusRow, QWidget* serverCard,
                                 QWidget* usageLine, QWidget* parent)
    : QWidget(parent), connectControl_(connectControl) {
    setObjectName(QStringLiteral("dashboard-connection-stage"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    scene_ =
        new DashboardPanel("dashboard-connection-scene", DashboardPanel::Fill::scene, {}, this);
    auto* sceneRow = new QHBoxLayout(scene_);
    sceneRow->setContentsMargins(20, 20, 20, 20);
    sceneRow->setSpacing(0);
    statusPanel_ = new DashboardPanel("dashboard-status-panel",
                                      DashboardPanel::Fill::primaryContainer, {}, this);
    auto* statusBox = new QVBoxLayout(statusPanel_);
    statusBox->setContentsMargins(18, 18, 18, 18);
    statusBox->addWidget(statusRow);
    column_->addWidget(scene_);
    column_->addWidget(serverCard);
    column_->addWidget(usageLine);
    // The largest width Qt allows counts as wide, so the status panel has a place before the first
    // resize event.
    arrangeFor(QWIDGETSIZE_MAX);
}

void ConnectionStage::arrangeFor(int width) {
    const bool wide = width >= kWideFrom;
    // wide_ starts as false, so without arranged_ a first call with 659 would return before
    // anything is placed.
    if (arranged_ && wide == wide_)
        return;
    arranged_ = true;
    wide_ = wide;
    setProperty("wide", wide);
    auto* sceneRow = static_cast<QHBoxLayout*>(scene_->layout());
    // Only the layout items go; the widgets stay and are placed again below.
    while (QLayoutItem* item = sceneRow->takeAt(0))
        delete item;
    // Does nothing when the panel sits in the scene row; coming from the narrow form it frees the
    // column's slot.
    column_->removeWidget(statusPanel_);
    if (wide) {
        sceneRow->addWidget(connectControl_, 6);
        sceneRow->addSpacing(28);
        sceneRow->addWidget(statusPanel_, 5, Qt::AlignVCenter);
        statusPanel_->setFill(DashboardPanel::Fill::surface);
        scene_->setRadii({12, 12, 12, 70});
        column_->setSpacing(16);
    } else {
        sceneRow->addWidget(connectControl_);
        // Index 1 lies between the scene and the server card; the insertion also makes the panel
        // the stage's child again.
        column_->insertWidget(1, statusPanel_);
        statusPanel_->setFill(DashboardPanel::Fill::primaryContainer);
        scene_->setRadii({12, 12, 12, 12});
        column_->setSpacing(14);
    }
}

void ConnectionStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFor(event->size().width());
}

} // namespace corvalin::connection
