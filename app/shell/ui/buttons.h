#pragma once

// The full-width primary button with a busy state, and the round back button.

#include <QAbstractButton>
#include <QString>

#include <functional>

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
    // The error colour's fill and label instead of the primary ones (a destructive action).
    void setDestructive(bool destructive);
    // The fill at 30 %: an action that waits for input.
    void setMuted(bool muted);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onPressed_;
    bool busy_;
    bool destructive_ = false;
    bool muted_ = false;
    QString icon_;
    double height_;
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
