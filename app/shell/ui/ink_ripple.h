#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace corvalin::shell {

// The ink ripple of a tappable surface: a circle of ink that grows from where the press landed
// and fades out, clipped to the surface's rounded shape. It lies above the surface's children,
// never takes a mouse event itself, and follows the surface's size.
class InkRipple : public QWidget {
    Q_OBJECT

public:
    // `shape` gives the surface's outline in its own coordinates, read at each press.
    InkRipple(QWidget* surface, std::function<QPainterPath()> shape);

    bool isSpreading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start(QPointF at);

    QWidget* surface_;
    std::function<QPainterPath()> shape_;
    QVariantAnimation* spread_;
    QPointF origin_;
    QPainterPath clip_;
    double progress_ = 0;
};

} // namespace corvalin::shell
