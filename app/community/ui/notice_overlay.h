#pragma once

// A modal panel drawn inside the app's window over a dimmed barrier: a centred card (the
// notice composer and pop-up) or a sheet at the bottom edge (the rating sheet). It is a
// QDialog without a window of its own, so the shared route pops close it; a tap on the
// barrier or Escape closes it without a result.

#include "platform/one_shot.h"

#include <QDialog>

#include <memory>

namespace corvalin::community {

class OverlayDialog : public QDialog {
    Q_OBJECT

public:
    enum class Placement { centredCard, bottomSheet };

    // `window`: the widget it covers (the top-level window of the caller).
    OverlayDialog(Placement placement, QWidget* window);
    ~OverlayDialog() override;

    // The panel the caller fills (a layout of its own).
    QWidget* panel() const { return panel_; }
    // Shows it over the window; the shot completes with the dialog's result code when it
    // closes (also when it goes with its window).
    std::shared_ptr<platform::OneShot<int>> openOverlay();
    // Card placement: at most this wide (scaled) and this share of the window's height.
    void setCardLimits(double maxWidth, double maxHeightShare);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    Placement placement_;
    QWidget* window_;
    QWidget* panel_;
    double maxWidth_ = 480;
    double maxHeightShare_ = 0.75;
    std::shared_ptr<platform::OneShot<int>> closed_;
};

// The window an overlay opened from `context` covers.
QWidget* overlayWindowOf(QWidget* context);

} // namespace corvalin::community
