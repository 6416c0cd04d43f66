#pragma once

#include <QImage>
#include <QWidget>

namespace engine {

// The frame the engine drew while the window was hidden, shown for the window's first paint:
// the same pixels, without painting the whole tree a second time before anything is on
// screen. It lies over the view's root, opaque, so the root is not painted beneath it; after
// its one paint it lets the frame go and leaves (the root then paints itself on a later turn).
// It leaves unpainted as soon as the view's size no longer matches the frame.
class FirstFrameCover final : public QWidget {
public:
    FirstFrameCover(QImage frame, QWidget* view);
    // A newer frame drawn while the window is still hidden.
    void setFrame(QImage frame);
    // Gone at once: the root beneath is painted instead.
    void leave();
    // Left (or leaving after its one paint): a newer frame needs a cover of its own.
    bool hasLeft() const { return left_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fits() const;
    void release();

    QImage frame_;
    bool left_ = false;
};

} // namespace engine
