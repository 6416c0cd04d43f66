#pragma once

// A tile that opens to show its content. The caller owns the expanded flag: a tap runs the
// callback, and the caller sets the new flag with `setExpanded`.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace corvalin::shell {

class ExpandableTile : public QWidget {
public:
    struct Options {
        QString icon; // Material icon name
        QString title;
        bool expanded = false;
        std::function<void()> onTap;
        QWidget* content = nullptr;
        QWidget* trailing = nullptr; // shown instead of the chevron while open
        bool badge = false;          // the icon in a small tinted square
        QString badgeKey;            // object name of that square
    };

    explicit ExpandableTile(Options options, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // Whether the chevron shows (else the trailing view).
    bool showsChevron() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyState(bool animate);

    Options options_;
    bool expanded_;
    double openness_; // 0 closed .. 1 open, animated over 200 ms
    QWidget* header_ = nullptr;
    QWidget* iconView_ = nullptr;
    QWidget* chevron_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace corvalin::shell
