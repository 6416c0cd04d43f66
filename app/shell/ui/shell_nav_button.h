#pragma once

#include <QAbstractButton>
#include <QString>

namespace corvalin::shell {

// One destination of the navigation shell. The header style is a rounded pill with the icon
// and the label in a row (filled with the primary colour when current); the bar style stacks
// the icon over the label with an indicator behind the icon of the current destination.
class ShellNavButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Style { headerPill, barDestination };

    ShellNavButton(Style style, QString iconName, QWidget* parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return current_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintHeaderPill(QPainter& painter);
    void paintBarDestination(QPainter& painter);

    Style style_;
    QString iconName_;
    bool current_ = false;
};

// The Material icon font at a pixel size (icons are named by ligature).
QFont shellIconFont(double pixelSize);

} // namespace corvalin::shell
