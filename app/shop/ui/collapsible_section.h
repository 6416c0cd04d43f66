#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;

namespace corvalin::shop {

// A titled section whose header row toggles it open and closed; the content sits 12 below the
// header while open. The owner keeps the open flag (`onToggle` tells it the new state). A
// toggle turns the arrow half a turn and fades the content in or out while its height grows
// or shrinks, over 200 ms (at once when animations are off).
class CollapsibleSection : public QWidget {
public:
    CollapsibleSection(const QString& title, bool open, std::function<void(bool open)> onToggle,
                       QWidget* parent = nullptr);
    // Replaces the content (the old one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    bool isOpen() const { return open_; }
    void toggle();

private:
    void showOpenness(double openness);
    void settle();

    bool open_;
    std::function<void(bool)> onToggle_;
    QWidget* arrow_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* opening_ = nullptr;
    double openness_;
};

} // namespace corvalin::shop
