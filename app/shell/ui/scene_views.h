#pragma once

// Widgets over the scene painters: the connection scene, kept as a cached picture that is
// painted again only when its size or brightness changes, and the turning ring spinner.

#include <QImage>
#include <QWidget>

class QVariantAnimation;

namespace corvalin::shell {

// The last rendering of the connection scene; painting it again costs one image copy.
class ConnectionSceneCache {
public:
    // The scene at `size` logical pixels for that brightness, rendered at the pixel ratio.
    const QImage& image(QSize size, bool dark, qreal pixelRatio);
    // How often the scene was actually drawn (tests watch it).
    int renders() const { return renders_; }

private:
    QImage image_;
    QSize size_;
    bool dark_ = false;
    qreal ratio_ = 0;
    int renders_ = 0;
};

// The connection scene behind the dashboard's connection pose, in the theme's brightness.
class ConnectionSceneView : public QWidget {
public:
    explicit ConnectionSceneView(QWidget* parent = nullptr);
    const ConnectionSceneCache& cache() const { return cache_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionSceneCache cache_;
};

// The ring spinner, one turn per `turnMs` while shown (still in test mode).
class RingSpinner : public QWidget {
public:
    explicit RingSpinner(int turnMs = 2000, QWidget* parent = nullptr);
    void setPhase(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* turn_ = nullptr;
    double phase_ = 0;
};

} // namespace corvalin::shell
