#pragma once

// The entry row of the profile page: a card with an icon in a tinted box, a one-line title and
// a trailing view (a chevron unless another is given); a tap plays a light haptic and runs
// the action.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvalin::account {

class SettingsEntry : public QWidget {
public:
    struct Options {
        QString key;  // object name; empty: none
        QString icon; // Material icon name
        QString title;
        std::function<void()> onTap;
        QWidget* trailing = nullptr;      // none: the chevron
        std::optional<QColor> iconColor;  // none: the primary colour
        std::optional<QColor> titleColor; // none: the text colour
    };
    explicit SettingsEntry(Options options, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Options options_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* iconBox_ = nullptr;
};

// The chevron-right that ends an entry, in the text colour at 30 %.
QLabel* makeEntryChevron(QWidget* parent);

} // namespace corvalin::account
