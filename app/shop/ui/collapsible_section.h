#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace corvalin::shop {

// A titled section whose header row toggles it open and closed; the content sits 12 below the
// header while open. The owner keeps the open flag (`onToggle` tells it the new state).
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
    bool open_;
    std::function<void(bool)> onToggle_;
    QLabel* arrow_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace corvalin::shop
