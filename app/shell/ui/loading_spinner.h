#pragma once

// A circular indeterminate progress indicator of size x size, centred in its box.

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace corvalin::shell {

class LoadingSpinner : public QWidget {
public:
    // `color`: the theme's primary colour when absent.
    LoadingSpinner(double size, std::optional<QColor> color = std::nullopt, double strokeWidth = 3,
                   QWidget* parent = nullptr);

    QColor effectiveColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double size_;
    std::optional<QColor> color_;
    double stroke_;
    QVariantAnimation* turn_ = nullptr;
};

// An endless 0..1 animation of one turn of the indeterminate arc that repaints `owner` on
// every tick; the owner starts and stops it.
QVariantAnimation* makeProgressTurn(QWidget* owner);
// The turn's current phase, or a fixed resting phase while it is stopped.
double progressTurnPhase(const QVariantAnimation* turn);

// Paints one frame of the indeterminate arc at phase t (0..1) inside `box`.
void paintProgressArc(QPainter& painter, const QRectF& box, QColor colour, double stroke, double t);

} // namespace corvalin::shell
