#pragma once

// The dashboard's connection stage: the connect control on the brand scene, the status row,
// the server card and the usage line. At 660 logical pixels and wider the status row sits in
// the scene beside the connect control; narrower, everything is one column.

#include <QWidget>

class QVBoxLayout;

namespace corvalin::connection {

class DashboardPanel;

class ConnectionStage : public QWidget {
public:
    static constexpr int kWideFrom = 660;

    // The stage takes the four parts as its children.
    ConnectionStage(QWidget* connectControl, QWidget* statusRow, QWidget* serverCard,
                    QWidget* usageLine, QWidget* parent = nullptr);
    bool isWide() const { return wide_; }
    // Lays the parts out for a stage of that width (also run on every resize).
    void arrangeFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* column_;
    DashboardPanel* scene_;
    DashboardPanel* statusPanel_;
    QWidget* connectControl_;
    bool wide_ = false;
    bool arranged_ = false;
};

} // namespace corvalin::connection
