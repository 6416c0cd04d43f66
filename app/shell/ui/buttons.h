#pragma once

// The full-width primary button with a busy state, and the round back button.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace corvalin::shell {

// While busy it shows only a small spinner and ignores taps.
class BusyButton : public QAbstractButton {
public:
    // `icon`: a Material icon name, or empty; `height`: the design height (56 or 52).
    BusyButton(const QString& label, std::function<void()> onPressed, bool busy = false,
               const QString& icon = {}, double height = 56, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // A fill and ink of the caller's own instead of the theme's primary and on-primary.
    void setColors(QColor fill, QColor ink);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onPressed_;
    bool busy_;
    QString icon_;
    double height_;
    std::optional<QColor> fill_;
    std::optional<QColor> ink_;
    QVariantAnimation* spin_ = nullptr;
};

// An arrow-left glyph in a small rounded box; a tap plays a light haptic and runs the callback.
class RoundBackButton : public QAbstractButton {
public:
    explicit RoundBackButton(std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalin::shell
