#pragma once

// The dashboard's connect control: a gradient ring that breathes while a start or stop is
// under way, the pose picture of the connection state inside it on the shared scene backdrop,
// and the state label in a pill. A pure view: the dashboard sets its inputs, a tap runs the
// action it was given while tapping is allowed.

#include "connection/dashboard/dashboard_view_rules.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QVariantAnimation;

namespace corvalin::connection {

struct HeroInputs {
    std::string status;
    bool busy = false;
    bool canToggle = false;
    std::string label;
    std::string subtitle;
    std::function<void()> onTap; // none: the tap does nothing
};

class ConnectionHero : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionHero(QWidget* parent = nullptr);
    ~ConnectionHero() override;

    void setInputs(HeroInputs inputs);
    const HeroInputs& inputs() const { return inputs_; }
    ConnectionVisualState visualState() const { return state_; }
    bool pulsing() const;
    double pulseScale() const { return scale_; }
    // The ring's state colour (label border, fallback icon).
    QColor stateColour() const;
    // Runs the tap as a click would.
    void tap();
    // The pose picture's switch (a new state) and the label's cross-fade (a new state or
    // label) under way; a new subtitle alone starts neither.
    bool poseSwitching() const;
    bool labelFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startPulse();
    QRectF ringRect() const;
    QImage poseFor(ConnectionVisualState state, int side);
    void paintPose(QPainter& p, const QRectF& box);
    // The ring with its shadow, scene, pose and label pill, unscaled; the label's text.
    void paintRing(QPainter& p, const QRectF& ring);
    void paintLabel(QPainter& p, const QRectF& ring);

    // What the drawn ring depends on at rest.
    struct LayerKey {
        QSize size;
        ConnectionVisualState state = ConnectionVisualState::disconnected;
        bool dark = false;
        double pixelRatio = 1;
        QRgb surface = 0;
        bool operator==(const LayerKey&) const = default;
    };

    struct Transition {
        std::unique_ptr<QVariantAnimation> animation;
        double progress = 1; // 0 just started .. 1 done
    };
    void startTransition(Transition& transition, int milliseconds);

    HeroInputs inputs_;
    ConnectionVisualState state_ = ConnectionVisualState::disconnected;
    double scale_ = 0.987;
    double paintedScale_ = 0;
    std::unique_ptr<QVariantAnimation> pulse_;
    QLabel* label_ = nullptr;
    QImage poseImage_;
    ConnectionVisualState poseState_ = ConnectionVisualState::disconnected;
    int poseSide_ = 0;
    // What the switch and the cross-fade let go of.
    ConnectionVisualState previousState_ = ConnectionVisualState::disconnected;
    QString previousLabel_;
    bool hasInputs_ = false;
    QPixmap layer_;
    LayerKey layerKey_;
    Transition poseSwitch_;
    Transition labelFade_;
};

// The latency chip: a small spinner while waiting, else a signal icon (red when unreachable or
// slow, green when fast) and the whole milliseconds.
class LatencyBadge : public QWidget {
    Q_OBJECT

public:
    explicit LatencyBadge(std::optional<CountryProbeProgress> progress, QWidget* parent = nullptr);
    void setProgress(std::optional<CountryProbeProgress> progress);
    LatencyAppearance appearance() const { return latencyAppearance(progress_); }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CountryProbeProgress> progress_;
};

} // namespace corvalin::connection
